// ByteReader: bounds-checked little-endian reads.
#include "scene/byte_reader.h"

#include <bit>
#include <cstring>

namespace velmora::scene {

// Reads values from a borrowed byte array by advancing one shared position. The reads test the
// bytes left before touching data, and the compound ones test their full size first, so a short
// read changes no component. Overrun is never cleared here and does not block later reads: a
// smaller one may still succeed, so callers must check the flag.
bool ByteReader::has(std::size_t n)
{
    if (!bytes)
        return false;
    if (n > remaining()) {
        overrun = true;
        return false;
    }
    return true;
}

void ByteReader::readInt32(std::int32_t& out)
{
    if (!has(4))
        return;
    const std::uint8_t* p = bytes + position;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&out, p, 4);
    } else {
        out = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                        (static_cast<std::uint32_t>(p[2]) << 16) |
                                        (static_cast<std::uint32_t>(p[3]) << 24));
    }
    position += 4;
}

void ByteReader::readFloat(float& out)
{
    std::int32_t bits = 0;
    // Tested before readInt32 because bits would otherwise stay 0 and be copied over the caller's
    // value.
    if (!has(4))
        return;
    readInt32(bits);
    std::memcpy(&out, &bits, 4);
}

void ByteReader::readByte(std::uint8_t& out)
{
    if (!has(1))
        return;
    out = bytes[position];
    position += 1;
}

void ByteReader::readVec3(math::Vec3& out)
{
    if (!has(12))
        return;
    readFloat(out.x);
    readFloat(out.y);
    readFloat(out.z);
}

void ByteReader::readVec3s(math::Vec3* out, std::size_t n)
{
    if (!bytes)
        return;
    // Division keeps a huge n from overflowing n * 12.
    if (n > remaining() / 12) {
        overrun = true;
        return;
    }
    static_assert(sizeof(math::Vec3) == 12, "Vec3 is three packed floats");
    if constexpr (std::endian::native == std::endian::little) {
        // An empty vector may pass a null pointer, which memcpy does not allow even for zero
        // bytes.
        if (n)
            std::memcpy(out, bytes + position, n * 12);
        position += static_cast<std::int32_t>(n * 12);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            readVec3(out[i]);
    }
}

void ByteReader::readQuat(math::Quat& out)
{
    if (!has(16))
        return;
    readFloat(out.x);
    readFloat(out.y);
    readFloat(out.z);
    readFloat(out.w);
}

std::string ByteReader::readRawString()
{
    std::int32_t length = 0;
    if (!has(4))
        return {};
    readInt32(length);
    if (length <= 0)
        return {};
    // On failure the four length bytes stay consumed; the position is not wound back.
    if (!has(static_cast<std::size_t>(length)))
        return {};
    std::string text(reinterpret_cast<const char*>(bytes + position), static_cast<std::size_t>(length));
    position += length;
    return text;
}

std::string ByteReader::readString() { return stripStoredString(readRawString()); }

std::string stripStoredString(const std::string& stored)
{
    std::string text = stored.substr(0, stored.find('\0'));
    std::size_t slash = text.find_last_of("\\/");
    if (slash == std::string::npos)
        return text;
    // A path ending in a separator gives an empty string, since substr accepts a start equal to
    // the size.
    return text.substr(slash + 1);
}

}  // namespace velmora::scene
