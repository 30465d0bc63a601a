// ByteWriter: the little-endian counterpart of ByteReader, for the format writers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "math/quat.h"
#include "math/vec3.h"

namespace velmora::scene {

struct ByteWriter {
    std::vector<std::uint8_t> bytes;

    void writeByte(std::uint8_t v) { bytes.push_back(v); }
    void writeInt32(std::int32_t v)
    {
        std::uint32_t u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    }
    void writeFloat(float f)
    {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        writeInt32(static_cast<std::int32_t>(u));
    }
    void writeVec3(const math::Vec3& v) { writeFloat(v.x); writeFloat(v.y); writeFloat(v.z); }
    void writeQuat(const math::Quat& q) { writeFloat(q.x); writeFloat(q.y); writeFloat(q.z); writeFloat(q.w); }
    void writeCount(std::size_t n) { writeInt32(static_cast<std::int32_t>(n)); }
    // i32 length, then the bytes (no terminator).
    void writeString(const std::string& s)
    {
        writeCount(s.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    // n vectors from v, zeros past its end.
    void writeVec3s(const std::vector<math::Vec3>& v, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            writeVec3(i < v.size() ? v[i] : math::Vec3{});
    }
};

}  // namespace velmora::scene
