// A small JSON writer for velmora-tool's output: one object, fields in insertion order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::tools {

// Escapes text as a JSON string literal, quotes included.
inline std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Builds `{"a": 1, "b": [..]}`; values added with raw() must already be JSON.
class JsonObject {
public:
    JsonObject& raw(std::string_view key, std::string_view json)
    {
        fields_.push_back(jsonString(key) + ": " + std::string(json));
        return *this;
    }
    JsonObject& str(std::string_view key, std::string_view value) { return raw(key, jsonString(value)); }
    JsonObject& boolean(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }
    template <typename Number>
    JsonObject& num(std::string_view key, Number value)
    {
        std::ostringstream s;
        s << value;
        return raw(key, s.str());
    }
    std::string text() const
    {
        std::string out = "{";
        for (std::size_t i = 0; i < fields_.size(); ++i)
            out += (i ? ", " : "") + fields_[i];
        return out + "}";
    }

private:
    std::vector<std::string> fields_;
};

// Joins already-encoded JSON values into an array.
inline std::string jsonArray(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + items[i];
    return out + "]";
}

}  // namespace velmora::tools
