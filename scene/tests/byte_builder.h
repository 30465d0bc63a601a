// Little-endian bytes written by hand in tests, independently of the format writers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace velmora::scenetest {

// Chained appends; a test derives its own Self to add record helpers of its format.
template <class Self>
struct ByteBuilder {
    std::vector<std::uint8_t> data;

    Self& u8(std::uint8_t v)
    {
        data.push_back(v);
        return self();
    }
    Self& i32(std::int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
        return self();
    }
    Self& f32(float f)
    {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        return i32(static_cast<std::int32_t>(u));
    }
    Self& vec(float x, float y, float z) { return f32(x).f32(y).f32(z); }
    Self& quat(float x, float y, float z, float w) { return f32(x).f32(y).f32(z).f32(w); }
    // i32 length, then the bytes without a terminator.
    Self& str(const std::string& s)
    {
        i32(static_cast<std::int32_t>(s.size()));
        data.insert(data.end(), s.begin(), s.end());
        return self();
    }

private:
    Self& self() { return static_cast<Self&>(*this); }
};

struct Bytes : ByteBuilder<Bytes> {};

}  // namespace velmora::scenetest
