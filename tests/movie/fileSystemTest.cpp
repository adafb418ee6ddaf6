// Writing a whole file from pieces in one go, as saves do.
#include "movie/fileSystem.h"

#include "testFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PiecesCase {
  const char* name;
  std::vector<std::size_t> sizes;  // each piece filled with bytes counting on from the last piece's
};

TEST(WriteFileToDisk, PiecesLandInOrderWhateverTheirNumberAndSizes) {
  std::vector<std::size_t> many;
  for (std::size_t k = 0; k < 41; ++k) many.push_back(k % 5 == 0 ? 0 : 1 + k * 37);
  const PiecesCase cases[] = {
      {"no pieces", {}},
      {"only empty pieces", {0, 0, 0}},
      {"header and body", {12, 40000}},
      {"empty pieces between and at the ends", {0, 3, 0, 0, 5, 0}},
      {"more pieces than one system call takes", many},
      {"one large piece", {3u << 20}},
  };
  for (const PiecesCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.file("out");
    // A longer file there before: the write must leave nothing of it.
    writeBytes(path, Bytes(5u << 20, 0xEE));
    std::vector<Bytes> data;
    Bytes expected;
    for (std::size_t size : c.sizes) {
      Bytes piece(size);
      for (auto& b : piece) b = static_cast<std::uint8_t>(expected.size() * 7 + (&b - piece.data()) * 13);
      expected.insert(expected.end(), piece.begin(), piece.end());
      data.push_back(std::move(piece));
    }
    std::vector<BytePiece> pieces;
    for (const Bytes& d : data) pieces.push_back({d.data(), d.size()});
    ASSERT_EQ(writeFileToDisk(path, pieces.data(), pieces.size()), WriteResult::Written);
    EXPECT_EQ(readBytes(path), expected);
  }
}

TEST(WriteFileToDisk, APathThatCannotBeCreatedIsAnOpenFailure) {
  ScratchDir dir;
  const Bytes bytes{1, 2, 3};
  const BytePiece piece{bytes.data(), bytes.size()};
  EXPECT_EQ(writeFileToDisk(dir.file("no-such-folder/out"), &piece, 1), WriteResult::OpenFailed);
  EXPECT_EQ(writeFileToDisk(dir.path(), &piece, 1), WriteResult::OpenFailed);
  EXPECT_TRUE(dir.names().empty());
}

}  // namespace
