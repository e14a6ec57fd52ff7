/*
 * Computes MD5 over a byte buffer and turns the digest into the text stored for passwords. MD5Init
 * sets the four state words. MD5Update feeds bytes, compresses each full 64-byte block through
 * MD5Transform and keeps the rest in the context's buffer. MD5Final pads the message, appends the
 * bit count, writes the digest and wipes the context. MD5OfBuffer runs this sequence once, and
 * PasswordHashOf turns its digest into hex.
 */
#include "md5.h"

#include <windows.h>

#include <cstring>

namespace {

// Only the first padding byte is nonzero; MD5Final feeds between 1 and 64 of these bytes.
constexpr std::uint8_t Padding[64] = {0x80};

// Shift amounts per round, and T[i] = floor(2^32 * |sin(i)|).
constexpr int S[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
constexpr std::uint32_t T[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Every n used here is between 4 and 23, so neither shift is by 32.
constexpr std::uint32_t RotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Writes each word low byte first, so 0x01020304 becomes the bytes 04 03 02 01.
void Encode(std::uint8_t* out, const std::uint32_t* in, int words) {
  for (int i = 0; i < words; ++i)
    for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<std::uint8_t>(in[i] >> (8 * b));
}

// Not optimised away: what a context held may be a password's bytes.
void Wipe(void* data, std::size_t size) { SecureZeroMemory(data, size); }

}  // namespace

void MD5Init(TMD5Context& Context) {
  std::memset(&Context, 0, sizeof Context);
  Context.State[0] = 0x67452301;
  Context.State[1] = 0xefcdab89;
  Context.State[2] = 0x98badcfe;
  Context.State[3] = 0x10325476;
}

void MD5Transform(std::uint32_t (&State)[4], const std::uint8_t* Block) {
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = Block[i * 4] | (Block[i * 4 + 1] << 8) | (Block[i * 4 + 2] << 16) |
           (static_cast<std::uint32_t>(Block[i * 4 + 3]) << 24);
  std::uint32_t a = State[0], b = State[1], c = State[2], d = State[3];
  // Each step shifts the roles along: the new value becomes b, and a, c and d take the old d, b
  // and c.
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    std::uint32_t f;
    int k;
    switch (round) {
      case 0: f = (b & c) | (~b & d); k = i; break;                // F
      // For example, i = 16 gives k = 81 % 16 = 1.
      case 1: f = (b & d) | (c & ~d); k = (5 * i + 1) % 16; break; // G
      case 2: f = b ^ c ^ d; k = (3 * i + 5) % 16; break;          // H
      default: f = c ^ (b | ~d); k = (7 * i) % 16; break;          // I
    }
    const std::uint32_t next = b + RotateLeft(a + f + x[k] + T[i], S[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // The sums wrap modulo 2^32 through unsigned overflow.
  State[0] += a;
  State[1] += b;
  State[2] += c;
  State[3] += d;
  Wipe(x, sizeof x);
}

void MD5Update(TMD5Context& Context, const void* Input, std::uint32_t Length) {
  const auto* input = static_cast<const std::uint8_t*>(Input);
  // The number of bytes already waiting in Buffer is the byte count modulo 64, taken from the bit
  // count.
  std::uint32_t index = (Context.Count[0] >> 3) & 63;
  const std::uint32_t bits = Length << 3;
  Context.Count[0] += bits;
  // A carry out of the low word goes into the high word; Length >> 29 adds the bits of Length << 3
  // that the low word could not hold.
  if (Context.Count[0] < bits) ++Context.Count[1];
  Context.Count[1] += Length >> 29;

  const std::uint32_t partLen = 64 - index;
  std::uint32_t i = 0;
  // For example, with 10 bytes waiting and 100 fed in, 54 bytes complete the buffer, no further
  // full block fits, and the remaining 46 bytes wait in the buffer.
  if (Length >= partLen) {
    std::memcpy(&Context.Buffer[index], input, partLen);
    MD5Transform(Context.State, Context.Buffer);
    for (i = partLen; i + 63 < Length; i += 64)
      MD5Transform(Context.State, input + i);
    index = 0;
  }
  if (Length > i) std::memcpy(&Context.Buffer[index], input + i, Length - i);
}

void MD5Final(TMD5Digest& Digest, TMD5Context& Context) {
  std::uint8_t bits[8];
  // The count is taken before padding, because the padding updates below change Count.
  Encode(bits, Context.Count, 2);
  const std::uint32_t index = (Context.Count[0] >> 3) & 63;
  // The padding brings the buffer to byte 56, and the 8 length bytes then end the block. With
  // index 60, 60 bytes are fed, reaching 56 in the next block.
  const std::uint32_t padLen = index < 56 ? 56 - index : 120 - index;
  MD5Update(Context, Padding, padLen);
  MD5Update(Context, bits, 8);
  Encode(Digest.data(), Context.State, 4);
  Wipe(&Context, sizeof Context);
}

void MD5OfBuffer(const void* Buffer, std::uint32_t Length, TMD5Digest& Digest) {
  TMD5Context context;
  MD5Init(context);
  MD5Update(context, Buffer, Length);
  MD5Final(Digest, context);
}

void MD5OfString(const std::string& S, TMD5Digest& Digest) {
  MD5OfBuffer(S.data(), static_cast<std::uint32_t>(S.size()), Digest);
}

std::string MD5DigestToHex(const TMD5Digest& Digest) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(32);
  for (std::uint8_t byte : Digest) {
    text += Digits[byte >> 4];
    text += Digits[byte & 15];
  }
  return text;
}

std::string PasswordHashOf(const std::string& Password) {
  TMD5Digest digest;
  MD5OfString(Password, digest);
  return MD5DigestToHex(digest);
}
