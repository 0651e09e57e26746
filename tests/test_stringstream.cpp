#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <limits>
#include <ostream>
#include <string>

#include "pdfxmp/util/QueltStringStream.h"

namespace {

using Buf = quelt_stringbuf<char>;
using Stream = quelt_basic_stringstream<char>;
using Traits = std::char_traits<char>;

const unsigned int kInOut = static_cast<unsigned int>(std::ios_base::in | std::ios_base::out);
const unsigned int kIn = static_cast<unsigned int>(std::ios_base::in);
const unsigned int kOut = static_cast<unsigned int>(std::ios_base::out);
const Buf::pos_type kFailed = Buf::pos_type(Buf::off_type(-1));

// Reaches the protected operations that the public stream-buffer interface
// does not forward to.
class TestBuf : public Buf {
 public:
  using Buf::Buf;
  std::streamsize PutCopies(char c, std::streamsize n) { return _M_xsputnc(c, n); }
  int_type Overflow(int_type c) { return overflow(c); }
  std::streamsize PutBlock(const char* s, std::streamsize n) { return xsputn(s, n); }
  std::ptrdiff_t GetOffset() const { return gptr() - eback(); }
  std::ptrdiff_t PutOffset() const { return pptr() - pbase(); }
};

std::string ReadAll(Buf& buf) {
  std::string out;
  for (int c = buf.sbumpc(); c != Traits::eof(); c = buf.sbumpc()) out.push_back(static_cast<char>(c));
  return out;
}

TEST(QueltStringStream, NewStreamHasNoAreas) {
  Stream s(kInOut);
  EXPECT_TRUE(s.good());
  EXPECT_EQ(s.str(), "");
  EXPECT_EQ(s.rdbuf()->sgetc(), Traits::eof());
  EXPECT_EQ(s.rdbuf()->sbumpc(), Traits::eof());
  EXPECT_EQ(s.rdbuf()->sungetc(), Traits::eof());
  // No area yet: every seek fails.
  EXPECT_EQ(s.rdbuf()->pubseekoff(0, std::ios_base::beg, std::ios_base::in), kFailed);
  EXPECT_EQ(s.rdbuf()->pubseekpos(0, std::ios_base::out), kFailed);
}

TEST(QueltStringStream, WritesThroughOstreamAndReadsBack) {
  Stream s(kInOut);
  std::ostream& os = s;  // the way the PDF object library writes
  os << 'a' << "bc";
  ASSERT_TRUE(os.good());
  EXPECT_EQ(s.str(), "abc");
  Buf& buf = *s.rdbuf();
  EXPECT_EQ(buf.sbumpc(), 'a');
  // Later writes do not move the get position, even when the text moves.
  os.write("de", 2);
  os << std::string(1000, 'f');
  EXPECT_EQ(buf.sbumpc(), 'b');
  EXPECT_EQ(ReadAll(buf), "cde" + std::string(1000, 'f'));
  EXPECT_EQ(s.str().size(), 1005u);
  std::string block(3, '\0');
  ASSERT_EQ(buf.pubseekpos(1, std::ios_base::in), Buf::pos_type(1));
  EXPECT_EQ(buf.sgetn(&block[0], 3), 3);
  EXPECT_EQ(block, "bcd");
}

TEST(QueltStringStream, ManyAppendsKeepTheGetPosition) {
  // Enough growth for many reallocations; a stale area pointer would be read
  // after the string moved.
  Stream s(kInOut);
  std::string expected;
  std::string read;
  for (int i = 0; i < 2000; ++i) {
    const std::string piece = std::to_string(i) + ",";
    s << piece;
    expected += piece;
    if (i % 3 == 0) read.push_back(static_cast<char>(s.rdbuf()->sbumpc()));
  }
  ASSERT_TRUE(s.good());
  EXPECT_EQ(s.str(), expected);
  read += ReadAll(*s.rdbuf());
  EXPECT_EQ(read, expected);
}

TEST(QueltStringStream, WritesAfterSeekOverwriteThenAppend) {
  struct Row {
    int putPos;
    std::string write;
    std::string text;
  };
  const Row rows[] = {
      {1, "X", "aXc"},
      {2, "XYZ", "abXYZ"},  // one byte overwritten, two appended
      {0, "XYZ", "XYZ"},
      {0, "XY", "XYc"},
      {3, "XY", "abcXY"},
      {0, "WXYZ", "WXYZ"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("seek to " + std::to_string(row.putPos) + ", write " + row.write);
    Stream s(kInOut);
    s << "abc";
    Buf& buf = *s.rdbuf();
    ASSERT_EQ(buf.pubseekpos(row.putPos, std::ios_base::out), Buf::pos_type(row.putPos));
    EXPECT_EQ(buf.sputn(row.write.data(), static_cast<std::streamsize>(row.write.size())),
              static_cast<std::streamsize>(row.write.size()));
    EXPECT_EQ(s.str(), row.text);
    // The get area follows the text.
    EXPECT_EQ(ReadAll(buf), row.text);
  }
}

TEST(QueltStringStream, CopiesOfOneByteOverwriteThenAppend) {
  TestBuf buf(kInOut);
  EXPECT_EQ(buf.PutCopies('a', 3), 3);
  EXPECT_EQ(buf.str(), "aaa");
  ASSERT_EQ(buf.pubseekpos(1, std::ios_base::out), Buf::pos_type(1));
  EXPECT_EQ(buf.PutCopies('b', 4), 4);
  EXPECT_EQ(buf.str(), "abbbb");
  EXPECT_EQ(buf.PutCopies('c', 0), 0);
  EXPECT_EQ(buf.PutCopies('c', -5), 0);
  EXPECT_EQ(buf.PutBlock("zz", -1), 0);
  EXPECT_EQ(buf.str(), "abbbb");
  EXPECT_EQ(ReadAll(buf), "abbbb");
}

TEST(QueltStringStream, OverflowCalledDirectly) {
  TestBuf buf(kInOut);
  EXPECT_EQ(buf.Overflow('a'), 'a');
  EXPECT_EQ(buf.Overflow('b'), 'b');
  // End-of-file writes nothing and is not reported as end-of-file.
  EXPECT_NE(buf.Overflow(Traits::eof()), Traits::eof());
  EXPECT_EQ(buf.str(), "ab");
  // With the put position inside the text, the byte is written in place.
  ASSERT_EQ(buf.pubseekpos(0, std::ios_base::out), Buf::pos_type(0));
  EXPECT_EQ(buf.Overflow('X'), 'X');
  EXPECT_EQ(buf.str(), "Xb");
  EXPECT_EQ(buf.PutOffset(), 1);
  // A byte above 0x7F is not mistaken for end-of-file.
  ASSERT_EQ(buf.pubseekoff(0, std::ios_base::end, std::ios_base::out), Buf::pos_type(2));
  EXPECT_EQ(buf.sputc('\xFF'), 0xFF);
  EXPECT_EQ(buf.str(), "Xb\xFF");
  EXPECT_EQ(buf.sbumpc(), 'X');
  EXPECT_EQ(buf.sbumpc(), 'b');
  EXPECT_EQ(buf.sbumpc(), 0xFF);
}

TEST(QueltStringStream, SeeksOutsideTheTextFailAndMoveNothing) {
  struct Row {
    Buf::off_type offset;
    std::ios_base::seekdir dir;
    std::ios_base::openmode which;
  };
  const Buf::off_type big = std::numeric_limits<Buf::off_type>::max();
  const Buf::off_type small = std::numeric_limits<Buf::off_type>::min();
  const Row rows[] = {
      {4, std::ios_base::beg, std::ios_base::in},
      {4, std::ios_base::beg, std::ios_base::out},
      {4, std::ios_base::beg, std::ios_base::in | std::ios_base::out},
      {-1, std::ios_base::beg, std::ios_base::in},
      {-1, std::ios_base::beg, std::ios_base::out},
      {1, std::ios_base::end, std::ios_base::in},
      {-4, std::ios_base::end, std::ios_base::out},
      {3, std::ios_base::cur, std::ios_base::in},   // get offset 1 + 3 > 3
      {-2, std::ios_base::cur, std::ios_base::in},
      {big, std::ios_base::cur, std::ios_base::in},  // must not overflow
      {small, std::ios_base::end, std::ios_base::out},
      {big, std::ios_base::end, std::ios_base::in | std::ios_base::out},
      {0, std::ios_base::beg, std::ios_base::openmode()},  // neither area selected
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("offset " + std::to_string(row.offset) + ", dir " + std::to_string(static_cast<int>(row.dir)) +
                 ", which " + std::to_string(static_cast<int>(row.which)));
    TestBuf buf(kInOut);
    buf.sputn("abc", 3);
    buf.sbumpc();
    ASSERT_EQ(buf.pubseekpos(2, std::ios_base::out), Buf::pos_type(2));
    EXPECT_EQ(buf.pubseekoff(row.offset, row.dir, row.which), kFailed);
    EXPECT_EQ(buf.GetOffset(), 1);
    EXPECT_EQ(buf.PutOffset(), 2);
  }
  // Absolute positions outside the text.
  for (long long pos : {-1LL, 4LL, 1LL << 40}) {
    SCOPED_TRACE("seekpos " + std::to_string(pos));
    TestBuf buf(kInOut);
    buf.sputn("abc", 3);
    buf.sbumpc();
    EXPECT_EQ(buf.pubseekpos(Buf::pos_type(pos), std::ios_base::in | std::ios_base::out), kFailed);
    EXPECT_EQ(buf.GetOffset(), 1);
    EXPECT_EQ(buf.PutOffset(), 3);
  }
}

TEST(QueltStringStream, SeeksInsideTheText) {
  struct Row {
    Buf::off_type offset;
    std::ios_base::seekdir dir;
    std::ios_base::openmode which;
    long long result;
    std::ptrdiff_t getOffset;
    std::ptrdiff_t putOffset;
  };
  const auto in = std::ios_base::in;
  const auto out = std::ios_base::out;
  const Row rows[] = {
      {0, std::ios_base::beg, in, 0, 0, 3},
      {3, std::ios_base::beg, in, 3, 3, 3},
      {1, std::ios_base::beg, out, 1, 1, 1},
      {-1, std::ios_base::end, in | out, 2, 2, 2},
      {0, std::ios_base::end, out, 3, 1, 3},
      {1, std::ios_base::cur, in, 2, 2, 3},
      {-1, std::ios_base::cur, out, 2, 1, 2},
      // cur with both areas counts from the get position.
      {1, std::ios_base::cur, in | out, 2, 2, 2},
      // cur with offset 0 reports and moves nothing: the get offset when
      // reading is selected, else the put offset.
      {0, std::ios_base::cur, in, 1, 1, 3},
      {0, std::ios_base::cur, in | out, 1, 1, 3},
      {0, std::ios_base::cur, out, 3, 1, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("offset " + std::to_string(row.offset) + ", dir " + std::to_string(static_cast<int>(row.dir)) +
                 ", which " + std::to_string(static_cast<int>(row.which)));
    TestBuf buf(kInOut);
    buf.sputn("abc", 3);
    buf.sbumpc();
    EXPECT_EQ(buf.pubseekoff(row.offset, row.dir, row.which), Buf::pos_type(row.result));
    EXPECT_EQ(buf.GetOffset(), row.getOffset);
    EXPECT_EQ(buf.PutOffset(), row.putOffset);
  }
}

TEST(QueltStringStream, SeekOnAMissingAreaFails) {
  // Write-only: there is never a get area.
  TestBuf writeOnly(kOut);
  writeOnly.sputn("abc", 3);
  EXPECT_EQ(writeOnly.sgetc(), Traits::eof());
  EXPECT_EQ(writeOnly.pubseekoff(0, std::ios_base::beg, std::ios_base::in), kFailed);
  EXPECT_EQ(writeOnly.pubseekpos(0, std::ios_base::in), kFailed);
  EXPECT_EQ(writeOnly.PutOffset(), 3);
  // `in` is masked away by the mode, so the put position alone moves.
  EXPECT_EQ(writeOnly.pubseekpos(1, std::ios_base::in | std::ios_base::out), Buf::pos_type(1));
  EXPECT_EQ(writeOnly.PutOffset(), 1);
  EXPECT_EQ(writeOnly.sputc('X'), 'X');
  EXPECT_EQ(writeOnly.str(), "aXc");
  EXPECT_EQ(writeOnly.sgetc(), Traits::eof());
}

TEST(QueltStringStream, PutBack) {
  TestBuf buf(kInOut);
  buf.sputn("abc", 3);
  EXPECT_EQ(buf.sbumpc(), 'a');
  EXPECT_EQ(buf.sbumpc(), 'b');
  // Equal byte: steps back, text unchanged.
  EXPECT_EQ(buf.sputbackc('b'), 'b');
  EXPECT_EQ(buf.GetOffset(), 1);
  // Different byte: overwrites it in out mode.
  EXPECT_EQ(buf.sputbackc('Z'), 'Z');
  EXPECT_EQ(buf.GetOffset(), 0);
  EXPECT_EQ(buf.str(), "Zbc");
  // At the start of the get area nothing can be put back.
  EXPECT_EQ(buf.sputbackc('Q'), Traits::eof());
  EXPECT_EQ(buf.sungetc(), Traits::eof());
  EXPECT_EQ(buf.str(), "Zbc");
  // sungetc steps back without a byte.
  buf.sbumpc();
  buf.sbumpc();
  EXPECT_NE(buf.sungetc(), Traits::eof());
  EXPECT_EQ(buf.sgetc(), 'b');
}

TEST(QueltStringStream, ReadOnlyBufferRefusesWritesAndPutBack) {
  Stream s(kIn);
  s << "abc";
  EXPECT_TRUE(s.bad());
  EXPECT_EQ(s.str(), "");
  Buf& buf = *s.rdbuf();
  EXPECT_EQ(buf.sputn("abc", 3), 0);
  EXPECT_EQ(buf.sputc('a'), Traits::eof());
  EXPECT_EQ(buf.sputbackc('x'), Traits::eof());
  EXPECT_EQ(buf.sgetc(), Traits::eof());
  EXPECT_EQ(s.str(), "");
  TestBuf direct(kIn);
  EXPECT_EQ(direct.PutCopies('a', 2), 0);
  EXPECT_EQ(direct.Overflow('a'), Traits::eof());
  EXPECT_EQ(direct.str(), "");
}

TEST(QueltStringStream, SetbufKeepsTextAndPositions) {
  TestBuf buf(kInOut);
  buf.sputn("abc", 3);
  buf.sbumpc();
  ASSERT_EQ(buf.pubseekpos(1, std::ios_base::out), Buf::pos_type(1));
  // A large reservation moves the text: both areas must follow it.
  EXPECT_EQ(buf.pubsetbuf(nullptr, 100000), &buf);
  EXPECT_EQ(buf.str(), "abc");
  EXPECT_EQ(buf.GetOffset(), 1);
  EXPECT_EQ(buf.PutOffset(), 1);
  EXPECT_EQ(buf.sputc('X'), 'X');
  EXPECT_EQ(buf.str(), "aXc");
  EXPECT_EQ(ReadAll(buf), "Xc");
  // Zero or negative sizes change nothing.
  EXPECT_EQ(buf.pubsetbuf(nullptr, 0), &buf);
  EXPECT_EQ(buf.pubsetbuf(nullptr, -1), &buf);
  EXPECT_EQ(buf.str(), "aXc");
  EXPECT_EQ(buf.PutOffset(), 2);
  // Before any write there is no area and setbuf creates none.
  TestBuf fresh(kInOut);
  EXPECT_EQ(fresh.pubsetbuf(nullptr, 64), &fresh);
  EXPECT_EQ(fresh.pubseekpos(0, std::ios_base::in), kFailed);
  EXPECT_EQ(fresh.sputn("hi", 2), 2);
  EXPECT_EQ(ReadAll(fresh), "hi");
}

TEST(QueltStringStream, TextLimit) {
  EXPECT_EQ(Buf::kMaxTextSize, static_cast<Buf::size_type>(INT32_MAX));
  EXPECT_EQ(Buf(kInOut).max_text_size(), Buf::kMaxTextSize);
  // A larger limit than positions allow is clamped.
  EXPECT_EQ(Buf(kInOut, SIZE_MAX).max_text_size(), Buf::kMaxTextSize);

  const std::streamsize limit = 8;
  TestBuf buf(kInOut, limit);
  EXPECT_EQ(buf.sputn("abcdefg", 7), 7);
  // At the limit: the eighth byte fits, the ninth does not.
  EXPECT_EQ(buf.sputc('h'), 'h');
  EXPECT_EQ(buf.str(), "abcdefgh");
  EXPECT_EQ(buf.sputc('i'), Traits::eof());
  EXPECT_EQ(buf.sputn("i", 1), 0);
  EXPECT_EQ(buf.PutCopies('i', 1), 0);
  EXPECT_EQ(buf.Overflow('i'), Traits::eof());
  EXPECT_EQ(buf.str(), "abcdefgh");
  // Overwriting in place still works at the limit...
  ASSERT_EQ(buf.pubseekpos(6, std::ios_base::out), Buf::pos_type(6));
  EXPECT_EQ(buf.sputn("GH", 2), 2);
  EXPECT_EQ(buf.str(), "abcdefGH");
  // ...but a block that would pass it writes nothing at all, not even its
  // in-place part.
  ASSERT_EQ(buf.pubseekpos(6, std::ios_base::out), Buf::pos_type(6));
  EXPECT_EQ(buf.sputn("xyz", 3), 0);
  EXPECT_EQ(buf.PutCopies('x', 3), 0);
  EXPECT_EQ(buf.str(), "abcdefGH");
  EXPECT_EQ(buf.PutOffset(), 6);
  EXPECT_EQ(ReadAll(buf), "abcdefGH");
  // A huge count is refused without overflowing.
  EXPECT_EQ(buf.PutCopies('x', std::numeric_limits<std::streamsize>::max()), 0);
  EXPECT_EQ(buf.str(), "abcdefGH");
}

TEST(QueltStringStream, LimitReportedThroughTheStreamState) {
  TestBuf buf(kInOut, 4);
  std::ostream os(&buf);
  os.write("abcd", 4);
  EXPECT_TRUE(os.good());
  os.write("ef", 2);
  EXPECT_TRUE(os.bad());
  EXPECT_EQ(buf.str(), "abcd");
  os.clear();
  os << 'e';
  EXPECT_TRUE(os.bad());
  EXPECT_EQ(buf.str(), "abcd");
}

}  // namespace
