// The password digest: RFC 1321's own suite, incremental feeding across block edges, the
// padding cases, and what is left of the context afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "md5.h"

namespace {

std::string Hex(const std::string& message) { return PasswordHashOf(message); }

// Fed in pieces of these lengths, in turn, until the message is used up.
std::string HexFedInPieces(const std::string& message, const std::vector<std::uint32_t>& pieces) {
  TMD5Context context;
  MD5Init(context);
  std::size_t at = 0;
  for (std::size_t n = 0; at < message.size(); ++n) {
    const std::uint32_t length = std::min<std::uint32_t>(pieces[n % pieces.size()], message.size() - at);
    MD5Update(context, message.data() + at, length);
    at += length;
  }
  TMD5Digest digest;
  MD5Final(digest, context);
  return MD5DigestToHex(digest);
}

TEST(Md5, Rfc1321Suite) {
  const struct {
    const char* message;
    const char* digest;
  } suite[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& entry : suite) {
    TMD5Digest digest;
    MD5OfString(entry.message, digest);
    EXPECT_EQ(MD5DigestToHex(digest), entry.digest) << '"' << entry.message << '"';
  }
}

TEST(Md5, TextHasTwoUpperCaseDigitsPerByte) {
  TMD5Digest digest;
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<std::uint8_t>(i == 15 ? 0xAB : i);
  EXPECT_EQ(MD5DigestToHex(digest), "000102030405060708090A0B0C0D0EAB");
}

TEST(Md5, PiecesGiveTheDigestOfTheWhole) {
  std::string message;
  for (int i = 0; i < 300; ++i) message += static_cast<char>('0' + i % 75);
  const std::string whole = Hex(message);
  const std::vector<std::vector<std::uint32_t>> feeds = {
      {0, 1}, {1}, {63}, {64}, {65}, {0, 63, 0, 64, 0, 65}, {1, 63, 64, 65}, {65, 1, 0, 64, 63}};
  for (const auto& pieces : feeds) {
    std::string text;
    for (std::uint32_t n : pieces) text += std::to_string(n) + " ";
    EXPECT_EQ(HexFedInPieces(message, pieces), whole) << "pieces " << text;
  }
}

TEST(Md5, PaddingEdges) {
  // 55: one pad byte; 56: a whole pad block; 63, 64, 65: the length block with and without
  // a block of its own.
  const struct {
    std::size_t length;
    const char* digest;
  } edges[] = {
      {55, "EF1772B6DFF9A122358552954AD0DF65"}, {56, "3B0C8AC703F828B04C6C197006D17218"},
      {63, "B06521F39153D618550606BE297466D5"}, {64, "014842D480B571495A4A0363793F7367"},
      {65, "C743A45E0D2E6A95CB859ADAE0248435"},
  };
  for (const auto& edge : edges) EXPECT_EQ(Hex(std::string(edge.length, 'a')), edge.digest) << edge.length;
}

TEST(Md5, FinalLeavesTheContextZero) {
  TMD5Context context;
  MD5Init(context);
  MD5Update(context, "secret password", 15);
  TMD5Digest digest;
  MD5Final(digest, context);
  const TMD5Context zero{};
  EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);
  EXPECT_EQ(MD5DigestToHex(digest), Hex("secret password"));
}

TEST(Md5, BytesAbove127AreHashedAsTheyAre) {
  // Code-page characters such as a-umlaut, never widened or sign-extended.
  EXPECT_EQ(Hex("\xE4\xF6\xFC\x80\xFF"), "E2608172B7768CC8B9775BC42F9B8B06");
}

TEST(Md5, LargeInput) {
  const std::string million(1000000, 'a');
  EXPECT_EQ(Hex(million), "7707D6AE4E027C70EEA2A935C2296F21");
  EXPECT_EQ(HexFedInPieces(million, {4093}), "7707D6AE4E027C70EEA2A935C2296F21");
}

TEST(Md5, BitCountCarriesIntoTheHighWord) {
  TMD5Context context;
  MD5Init(context);
  context.Count[0] = 0xFFFFFFF8;  // 2^32 - 8 bits: one more byte wraps the low word
  MD5Update(context, "x", 1);
  EXPECT_EQ(context.Count[0], 0u);
  EXPECT_EQ(context.Count[1], 1u);
}

}  // namespace
