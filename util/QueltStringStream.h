// A growable in-memory stream: an output stream whose buffer keeps every
// byte written in one string, with independent get and put positions that
// survive every reallocation of that string.
//
// The PDF object library writes the decoded content of a stream object
// through `quelt_basic_stringstream<char>` (as a std::ostream); the owner then
// takes a copy of the text with str(). Only the char instantiation with the
// standard traits and allocator is used; it is compiled once, in the library.
#ifndef PDFXMP_UTIL_QUELTSTRINGSTREAM_H
#define PDFXMP_UTIL_QUELTSTRINGSTREAM_H

#include <cstddef>
#include <ios>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "pdfxmp/pdfxmp_export.h"

// Stream buffer over a std::basic_string.
//
// Invariants once an area exists: the put area spans exactly the text
// (pbase() == data, epptr() == data + size), so every write at the end goes
// through xsputn / _M_xsputnc / overflow, which append. In `in` mode the get
// area spans the text as well. After each append both areas are set again on
// the (possibly moved) data: the get position keeps its offset, the put
// position goes to the new end.
//
// Positions are moved by signed 32-bit counts, so the text never grows past
// kMaxTextSize bytes: a write that would pass it writes nothing and reports
// failure (xsputn returns 0, overflow returns end-of-file), which the output
// stream turns into badbit.
template <class CharT, class Traits = std::char_traits<CharT>, class Alloc = std::allocator<CharT>>
class PDFXMP_API quelt_stringbuf : public std::basic_streambuf<CharT, Traits> {
 public:
  using char_type = CharT;
  using traits_type = Traits;
  using int_type = typename Traits::int_type;
  using pos_type = typename Traits::pos_type;
  using off_type = typename Traits::off_type;
  using string_type = std::basic_string<CharT, Traits, Alloc>;
  using size_type = typename string_type::size_type;

  // Largest text the buffer holds: the get and put positions are moved with
  // int counts (gbump / pbump), so every offset must fit in a signed 32-bit
  // value.
  static constexpr size_type kMaxTextSize = 2147483647;

  // `mode`: std::ios_base open-mode bits; only `in` and `out` are looked at.
  // Starts with an empty text and no get or put area.
  explicit quelt_stringbuf(unsigned int mode);
  // Same, with a smaller text limit (clamped to kMaxTextSize). Lets code that
  // needs a tighter bound, and tests, reach the limit without huge buffers.
  quelt_stringbuf(unsigned int mode, size_type maxTextSize);
  ~quelt_stringbuf() override;

  // The areas point into _M_str: copying would leave them pointing into the
  // source object.
  quelt_stringbuf(const quelt_stringbuf&) = delete;
  quelt_stringbuf& operator=(const quelt_stringbuf&) = delete;

  // A copy of the text written so far (its size is the amount written).
  string_type str() const;
  // The text limit in force (kMaxTextSize unless the constructor lowered it).
  size_type max_text_size() const { return m_maxTextSize; }

 protected:
  // Reserves `size` bytes of capacity (at most the text limit) when size is
  // positive, keeping the text, which areas exist and both positions. The
  // buffer pointer is not used. Returns this.
  std::basic_streambuf<CharT, Traits>* setbuf(char_type* ignored, std::streamsize size) override;
  // Moves the get and/or put position (`which`, masked with the open mode).
  // Returns the new position, or -1 (nothing moved) when no selected area
  // exists, the direction is unknown or the target lies outside the text.
  // Direction `cur` with offset 0 returns the current position (the get
  // offset when reading is selected) without moving anything.
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
  // Absolute form of seekoff; returns `position` or -1.
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
  // The byte at the get position, or end-of-file when none is left.
  int_type underflow() override;
  // Like underflow, and moves past the byte returned.
  int_type uflow() override;
  // Puts `c` back before the get position: end-of-file when at the start of
  // the get area; `c` == eof steps back and returns a non-eof value; a byte
  // equal to the previous one steps back; a different byte overwrites the
  // previous one in `out` mode and fails (eof) without it.
  int_type pbackfail(int_type c) override;
  // Writes `count` bytes at the put position, overwriting up to the end of the
  // text and appending the rest. Returns the number written: 0 when count is
  // not positive, the mode lacks `out`, or the text would pass its limit (then
  // nothing at all is written).
  std::streamsize xsputn(const char_type* bytes, std::streamsize count) override;
  // Writes `c` at the put position (appending at the end). Returns `c`;
  // a non-eof value for c == eof (nothing written); eof without `out` or when
  // the text is at its limit.
  int_type overflow(int_type c) override;
  // Like xsputn with `count` copies of `c`.
  virtual std::streamsize _M_xsputnc(char_type c, std::streamsize count);

 private:
  bool HasMode(std::ios_base::openmode bit) const { return (_M_mode & static_cast<unsigned int>(bit)) != 0; }
  // Offsets of the positions from the start of their area (0 without area).
  size_type GetOffset() const;
  size_type PutOffset() const;
  // The areas a seek with `which` moves (`which` limited to the stream's
  // mode): false when it moves neither or one of them has no buffer.
  bool SeekAreas(std::ios_base::openmode which, bool& doIn, bool& doOut) const;
  // Points the get area (when `hasGet`) and the put area (when `hasPut`) at
  // the whole text, with the given offsets; an absent area is cleared.
  void SetAreas(bool hasGet, size_type getOffset, bool hasPut, size_type putOffset);
  // Shared body of xsputn and _M_xsputnc: `fill(dest, n)` writes n bytes.
  template <class Fill>
  std::streamsize PutBlock(std::streamsize count, Fill fill);
  // Checks a target position against an area of `areaSize` bytes.
  static bool InArea(off_type position, size_type areaSize) {
    return position >= 0 && static_cast<unsigned long long>(position) <= areaSize;
  }

  unsigned int _M_mode;
  string_type _M_str;
  size_type m_maxTextSize;
};

// Output stream over a quelt_stringbuf that it owns.
template <class CharT, class Traits = std::char_traits<CharT>, class Alloc = std::allocator<CharT>>
class PDFXMP_API quelt_basic_stringstream : public std::basic_ostream<CharT, Traits> {
 public:
  using string_type = typename quelt_stringbuf<CharT, Traits, Alloc>::string_type;

  // `mode`: std::ios_base open-mode bits for the buffer (the metadata loader
  // passes in | out). The text starts empty.
  explicit quelt_basic_stringstream(unsigned int mode);
  ~quelt_basic_stringstream() override;

  // A copy of everything written so far.
  string_type str() const;
  // The owned buffer; never null, lives as long as the stream.
  quelt_stringbuf<CharT, Traits, Alloc>* rdbuf() const;

 private:
  mutable quelt_stringbuf<CharT, Traits, Alloc> _M_stringbuf;
};

// ---------------------------------------------------------------------------
// quelt_stringbuf

template <class CharT, class Traits, class Alloc>
quelt_stringbuf<CharT, Traits, Alloc>::quelt_stringbuf(unsigned int mode)
    : _M_mode(mode), _M_str(), m_maxTextSize(kMaxTextSize) {}

template <class CharT, class Traits, class Alloc>
quelt_stringbuf<CharT, Traits, Alloc>::quelt_stringbuf(unsigned int mode, size_type maxTextSize)
    : _M_mode(mode), _M_str(), m_maxTextSize(maxTextSize < kMaxTextSize ? maxTextSize : kMaxTextSize) {}

template <class CharT, class Traits, class Alloc>
quelt_stringbuf<CharT, Traits, Alloc>::~quelt_stringbuf() = default;

template <class CharT, class Traits, class Alloc>
typename quelt_stringbuf<CharT, Traits, Alloc>::string_type quelt_stringbuf<CharT, Traits, Alloc>::str() const {
  return _M_str;
}

template <class CharT, class Traits, class Alloc>
typename quelt_stringbuf<CharT, Traits, Alloc>::size_type quelt_stringbuf<CharT, Traits, Alloc>::GetOffset() const {
  return this->eback() == nullptr ? 0 : static_cast<size_type>(this->gptr() - this->eback());
}

template <class CharT, class Traits, class Alloc>
typename quelt_stringbuf<CharT, Traits, Alloc>::size_type quelt_stringbuf<CharT, Traits, Alloc>::PutOffset() const {
  return this->pbase() == nullptr ? 0 : static_cast<size_type>(this->pptr() - this->pbase());
}

template <class CharT, class Traits, class Alloc>
bool quelt_stringbuf<CharT, Traits, Alloc>::SeekAreas(std::ios_base::openmode which, bool& doIn, bool& doOut) const {
  const unsigned int w = static_cast<unsigned int>(which) & _M_mode;
  doIn = (w & static_cast<unsigned int>(std::ios_base::in)) != 0;
  doOut = (w & static_cast<unsigned int>(std::ios_base::out)) != 0;
  if (!doIn && !doOut) return false;
  return (!doIn || this->eback() != nullptr) && (!doOut || this->pbase() != nullptr);
}

template <class CharT, class Traits, class Alloc>
void quelt_stringbuf<CharT, Traits, Alloc>::SetAreas(bool hasGet, size_type getOffset, bool hasPut,
                                                     size_type putOffset) {
  // Offsets never exceed the text size, which never exceeds kMaxTextSize, so
  // the int conversions below are exact.
  char_type* begin = &_M_str[0];
  char_type* end = begin + _M_str.size();
  if (hasGet) {
    this->setg(begin, begin + getOffset, end);
  } else {
    this->setg(nullptr, nullptr, nullptr);
  }
  if (hasPut) {
    this->setp(begin, end);
    this->pbump(static_cast<int>(putOffset));
  } else {
    this->setp(nullptr, nullptr);
  }
}

template <class CharT, class Traits, class Alloc>
std::basic_streambuf<CharT, Traits>* quelt_stringbuf<CharT, Traits, Alloc>::setbuf(char_type* /*ignored*/,
                                                                                   std::streamsize size) {
  if (size > 0) {
    const bool hasGet = this->eback() != nullptr;
    const bool hasPut = this->pbase() != nullptr;
    const size_type getOffset = GetOffset();
    const size_type putOffset = PutOffset();
    const size_type wanted = static_cast<unsigned long long>(size) < m_maxTextSize ? static_cast<size_type>(size)
                                                                                    : m_maxTextSize;
    // reserve() either succeeds or throws leaving the string (and so the
    // areas) untouched.
    _M_str.reserve(wanted);
    SetAreas(hasGet, getOffset, hasPut, putOffset);
  }
  return this;
}

template <class CharT, class Traits, class Alloc>
typename quelt_stringbuf<CharT, Traits, Alloc>::pos_type quelt_stringbuf<CharT, Traits, Alloc>::seekoff(
    off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) {
  const pos_type failed = pos_type(off_type(-1));
  bool doIn = false;
  bool doOut = false;
  if (!SeekAreas(which, doIn, doOut)) return failed;

  off_type base = 0;
  if (direction == std::ios_base::beg) {
    base = 0;
  } else if (direction == std::ios_base::cur) {
    base = static_cast<off_type>(doIn ? GetOffset() : PutOffset());
    if (offset == 0) return pos_type(base);
  } else if (direction == std::ios_base::end) {
    base = static_cast<off_type>(_M_str.size());
  } else {
    return failed;
  }
  // base lies in [0, kMaxTextSize]; test the offset against the room on each
  // side before adding, so the sum cannot overflow.
  const off_type maxOff = static_cast<off_type>(kMaxTextSize);
  if (offset < -base || offset > maxOff - base) return failed;
  const off_type target = base + offset;

  const size_type getSize = doIn ? static_cast<size_type>(this->egptr() - this->eback()) : 0;
  const size_type putSize = doOut ? static_cast<size_type>(this->epptr() - this->pbase()) : 0;
  if ((doIn && !InArea(target, getSize)) || (doOut && !InArea(target, putSize))) return failed;
  if (doIn) this->setg(this->eback(), this->eback() + target, this->egptr());
  if (doOut) {
    this->setp(this->pbase(), this->epptr());
    this->pbump(static_cast<int>(target));
  }
  return pos_type(target);
}

template <class CharT, class Traits, class Alloc>
typename quelt_stringbuf<CharT, Traits, Alloc>::pos_type quelt_stringbuf<CharT, Traits, Alloc>::seekpos(
    pos_type position, std::ios_base::openmode which) {
  const pos_type failed = pos_type(off_type(-1));
  bool doIn = false;
  bool doOut = false;
  if (!SeekAreas(which, doIn, doOut)) return failed;

  const off_type target = off_type(position);
  const size_type getSize = doIn ? static_cast<size_type>(this->egptr() - this->eback()) : 0;
  if ((doIn && !InArea(target, getSize)) || (doOut && !InArea(target, _M_str.size()))) return failed;
  if (doIn) this->setg(this->eback(), this->eback() + target, this->egptr());
  if (doOut) {
    char_type* begin = &_M_str[0];
    this->setp(begin, begin + _M_str.size());
    this->pbump(static_cast<int>(target));
  }
  return position;
}

template <class CharT, class Traits, class Alloc>
typename quelt_stringbuf<CharT, Traits, Alloc>::int_type quelt_stringbuf<CharT, Traits, Alloc>::underflow() {
  if (this->gptr() != nullptr && this->gptr() < this->egptr()) return Traits::to_int_type(*this->gptr());
  return Traits::eof();
}

template <class CharT, class Traits, class Alloc>
typename quelt_stringbuf<CharT, Traits, Alloc>::int_type quelt_stringbuf<CharT, Traits, Alloc>::uflow() {
  const int_type c = underflow();
  if (!Traits::eq_int_type(c, Traits::eof())) this->gbump(1);
  return c;
}

template <class CharT, class Traits, class Alloc>
typename quelt_stringbuf<CharT, Traits, Alloc>::int_type quelt_stringbuf<CharT, Traits, Alloc>::pbackfail(int_type c) {
  if (this->gptr() == this->eback()) return Traits::eof();  // also when there is no get area
  if (Traits::eq_int_type(c, Traits::eof())) {
    this->gbump(-1);
    return Traits::not_eof(c);
  }
  const char_type ch = Traits::to_char_type(c);
  if (Traits::eq(ch, this->gptr()[-1])) {
    this->gbump(-1);
    return c;
  }
  if (!HasMode(std::ios_base::out)) return Traits::eof();
  this->gbump(-1);
  *this->gptr() = ch;
  return c;
}

template <class CharT, class Traits, class Alloc>
template <class Fill>
std::streamsize quelt_stringbuf<CharT, Traits, Alloc>::PutBlock(std::streamsize count, Fill fill) {
  if (count <= 0 || !HasMode(std::ios_base::out)) return 0;

  // 1. Room up to the end of the text, overwritten in place.
  size_type available = 0;
  if (!_M_str.empty() && this->pbase() != nullptr) {
    available = static_cast<size_type>(this->epptr() - this->pptr());
    if (static_cast<unsigned long long>(count) < available) {
      fill(this->pptr(), static_cast<size_type>(count));
      this->pbump(static_cast<int>(count));  // count < available <= kMaxTextSize
      return count;
    }
  }
  // 2. The rest is appended, unless the text would pass its limit: then
  // nothing at all is written, so the text never holds half a block.
  const unsigned long long rest = static_cast<unsigned long long>(count) - available;
  if (rest > m_maxTextSize - _M_str.size()) return 0;
  const bool hasGet = HasMode(std::ios_base::in);
  const size_type getOffset = GetOffset();
  if (available > 0) fill(this->pptr(), available);
  const size_type oldSize = _M_str.size();
  // resize() either succeeds or throws with the string unchanged, so the areas
  // stay valid if allocation fails.
  _M_str.resize(oldSize + static_cast<size_type>(rest));
  fill(&_M_str[0] + oldSize, static_cast<size_type>(rest));
  SetAreas(hasGet, getOffset, true, _M_str.size());
  return static_cast<std::streamsize>(available + rest);
}

template <class CharT, class Traits, class Alloc>
std::streamsize quelt_stringbuf<CharT, Traits, Alloc>::xsputn(const char_type* bytes, std::streamsize count) {
  if (bytes == nullptr) return 0;
  const char_type* next = bytes;
  return PutBlock(count, [&next](char_type* dest, size_type n) {
    Traits::copy(dest, next, n);
    next += n;
  });
}

template <class CharT, class Traits, class Alloc>
std::streamsize quelt_stringbuf<CharT, Traits, Alloc>::_M_xsputnc(char_type c, std::streamsize count) {
  return PutBlock(count, [c](char_type* dest, size_type n) { Traits::assign(dest, n, c); });
}

template <class CharT, class Traits, class Alloc>
typename quelt_stringbuf<CharT, Traits, Alloc>::int_type quelt_stringbuf<CharT, Traits, Alloc>::overflow(int_type c) {
  if (Traits::eq_int_type(c, Traits::eof())) return Traits::not_eof(c);
  if (!HasMode(std::ios_base::out)) return Traits::eof();
  const char_type ch = Traits::to_char_type(c);
  // Reached directly with the put position inside the text: write in place.
  if (this->pptr() != nullptr && this->pptr() < this->epptr()) {
    *this->pptr() = ch;
    this->pbump(1);
    return c;
  }
  if (_M_str.size() >= m_maxTextSize) return Traits::eof();
  const bool hasGet = HasMode(std::ios_base::in);
  const size_type getOffset = GetOffset();
  _M_str.push_back(ch);
  SetAreas(hasGet, getOffset, true, _M_str.size());
  return c;
}

// ---------------------------------------------------------------------------
// quelt_basic_stringstream

template <class CharT, class Traits, class Alloc>
quelt_basic_stringstream<CharT, Traits, Alloc>::quelt_basic_stringstream(unsigned int mode)
    : std::basic_ostream<CharT, Traits>(nullptr), _M_stringbuf(mode) {
  // The base is built before the member buffer exists: attach it now (this
  // also clears the badbit that a null buffer set).
  std::basic_ios<CharT, Traits>::rdbuf(&_M_stringbuf);
}

template <class CharT, class Traits, class Alloc>
quelt_basic_stringstream<CharT, Traits, Alloc>::~quelt_basic_stringstream() = default;

template <class CharT, class Traits, class Alloc>
typename quelt_basic_stringstream<CharT, Traits, Alloc>::string_type quelt_basic_stringstream<CharT, Traits,
                                                                                              Alloc>::str() const {
  return _M_stringbuf.str();
}

template <class CharT, class Traits, class Alloc>
quelt_stringbuf<CharT, Traits, Alloc>* quelt_basic_stringstream<CharT, Traits, Alloc>::rdbuf() const {
  return &_M_stringbuf;
}

// The char instantiation is compiled once, in the library.
extern template class quelt_stringbuf<char>;
extern template class quelt_basic_stringstream<char>;

#endif
