/*
 * Checks SHA-256 and the byte comparison declared with it. `hex` turns a digest into text to hold
 * against a table of known answers, and one message of that table is reused to show that feeding
 * `Sha256` in pieces gives what a single `sha256` call gives. The comparison is checked for its
 * answers, not for its timing.
 */
#include "platform/hosted/digest.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::hosted {
namespace {

// A byte gives two digits, high half first, so 0x0a becomes "0a" and a whole digest gives 64
// characters.
std::string hex(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xf];
  }
  return text;
}

struct HashCase {
  std::string message;
  std::string digest;
};

// NIST FIPS 180-2 examples, and lengths on each side of the padding limits
// (55, 56 and 64 bytes fill a block's last length field or spill over).
const HashCase kHashCases[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
     "lmnopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
    {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256Test, KnownAnswers) {
  for (const HashCase& c : kHashCases) {
    SCOPED_TRACE(c.message.size());
    EXPECT_EQ(hex(sha256(c.message)), c.digest);
  }
}

TEST(Sha256Test, PiecesGiveTheDigestOfTheWhole) {
  // Twice 112 bytes makes 224, three and a half blocks of 64, so the splits below fall at each
  // position within a block.
  const std::string message = kHashCases[3].message + kHashCases[3].message;
  const Sha256Digest whole = sha256(message);
  for (std::size_t first = 0; first <= message.size(); ++first) {
    for (const std::size_t second : {std::size_t(0), std::size_t(1), std::size_t(64)}) {
      // Near the end the middle piece shrinks to what is left: from 200 a piece of 64 becomes 24,
      // and from 224 it becomes 0. The last substr therefore never starts past the end, which
      // would throw.
      const std::size_t secondSize = std::min(second, message.size() - first);
      Sha256 hash;
      hash.update(std::string_view(message).substr(0, first));
      hash.update(std::string_view(message).substr(first, secondSize));
      hash.update(std::string_view(message).substr(first + secondSize));
      ASSERT_EQ(hash.finish(), whole) << "split at " << first << " and " << secondSize;
    }
  }
}

TEST(ConstantTimeEqualTest, ComparesEveryByteAndTheLength) {
  EXPECT_TRUE(constantTimeEqual("", ""));
  EXPECT_TRUE(constantTimeEqual("same bytes", "same bytes"));
  EXPECT_FALSE(constantTimeEqual("same bytes", "same byteS"));
  EXPECT_FALSE(constantTimeEqual("Same bytes", "same bytes"));
  EXPECT_FALSE(constantTimeEqual("same bytes", "same bytes!"));
  // The lengths are given because a view made from the bare literal would stop at the zero byte,
  // leaving two equal "a"s.
  EXPECT_FALSE(constantTimeEqual(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
}

}  // namespace
}  // namespace platform::hosted
