// ByteReader: the little-endian reader shared by the model and scene files. Every read is
// checked against the bytes present: a read that would pass the end does nothing, leaves its
// destination as it was and sets `overrun`, so loaders can report a truncated file once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "math/quat.h"
#include "math/vec3.h"

namespace velmora::scene {

struct ByteReader {
    const std::uint8_t* bytes = nullptr;  // may be null: then every read does nothing
    std::size_t size = 0;
    std::int32_t position = 0;
    bool overrun = false;                 // a read ran past the end (never set when bytes is null)

    ByteReader() = default;
    // Positions are 32-bit: bytes past 2 GiB are out of reach and read as the end of the file.
    explicit ByteReader(std::span<const std::uint8_t> data)
        : bytes(data.empty() ? nullptr : data.data()), size(data.size() > 0x7fffffffu ? 0x7fffffffu : data.size()) {}

    std::size_t remaining() const { return bytes ? size - static_cast<std::size_t>(position) : 0; }
    // True when n bytes can still be read; otherwise marks the overrun.
    bool has(std::size_t n);

    void readInt32(std::int32_t& out);
    void readFloat(float& out);
    void readByte(std::uint8_t& out);
    void readVec3(math::Vec3& out);
    void readVec3s(math::Vec3* out, std::size_t n);
    void readQuat(math::Quat& out);

    std::int32_t readInt32() { std::int32_t v = 0; readInt32(v); return v; }
    float readFloat() { float v = 0; readFloat(v); return v; }
    std::uint8_t readByte() { std::uint8_t v = 0; readByte(v); return v; }

    // i32 length L, then L bytes exactly as stored (L <= 0: empty, no bytes read).
    std::string readRawString();
    // readRawString, then: the text up to the first zero byte, and of that only the part after
    // the last '\' or '/'.
    std::string readString();
};

// The string rule of readString applied to stored bytes.
std::string stripStoredString(const std::string& stored);

}  // namespace velmora::scene
