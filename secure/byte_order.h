// Loads and stores of 32- and 64-bit words in a fixed byte order, from byte
// addresses of any alignment. memcpy of a word compiles to one move (plus a
// byte swap where the order differs from the machine's).
#pragma once

#include <cstdint>
#include <cstring>

namespace orvan {

inline uint32_t loadLittleEndian32(const uint8_t* bytes)
{
    uint32_t value;
    std::memcpy(&value, bytes, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    value = __builtin_bswap32(value);
#endif
    return value;
}

inline void storeLittleEndian32(uint8_t* bytes, uint32_t value)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    value = __builtin_bswap32(value);
#endif
    std::memcpy(bytes, &value, 4);
}

inline uint32_t loadBigEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

inline void storeBigEndian32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = uint8_t(value >> 24);
    bytes[1] = uint8_t(value >> 16);
    bytes[2] = uint8_t(value >> 8);
    bytes[3] = uint8_t(value);
}

inline void storeBigEndian64(uint8_t* bytes, uint64_t value)
{
    storeBigEndian32(bytes, uint32_t(value >> 32));
    storeBigEndian32(bytes + 4, uint32_t(value));
}

} // namespace orvan
