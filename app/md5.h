// The MD5 message digest (RFC 1321) and its text form, behind the stored password hash.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// The running state of one digest; the caller owns it. After MD5Final it is all zero.
struct TMD5Context {
  std::uint32_t State[4];  // A, B, C, D
  std::uint32_t Count[2];  // message bits fed so far, modulo 2^64, low word first
  std::uint8_t Buffer[64]; // the bytes of the incomplete block
};
static_assert(sizeof(TMD5Context) == 88, "the context is a plain record of 4 + 2 words and 64 bytes");

// A, B, C, D of the final state, each low byte first.
using TMD5Digest = std::array<std::uint8_t, 16>;

void MD5Init(TMD5Context& Context);
void MD5Update(TMD5Context& Context, const void* Input, std::uint32_t Length);
void MD5Final(TMD5Digest& Digest, TMD5Context& Context);
// One compression of a 64-byte block into State.
void MD5Transform(std::uint32_t (&State)[4], const std::uint8_t* Block);

void MD5OfBuffer(const void* Buffer, std::uint32_t Length, TMD5Digest& Digest);
// Over the string's bytes as they are (the ANSI code page), no terminator.
void MD5OfString(const std::string& S, TMD5Digest& Digest);
// 32 upper-case hexadecimal digits, the bytes in order, high nibble first.
std::string MD5DigestToHex(const TMD5Digest& Digest);

// What the settings file stores for a password, and what a typed one is compared with,
// exactly: no salt, no trimming, case kept.
std::string PasswordHashOf(const std::string& Password);
