/*
 * Bounds the nesting of property-list bytes before a recursive parser gets them. For binary lists,
 * BinaryGraphCheck validates the trailer, then walks the object graph depth first from the top
 * object, with its own stack instead of recursion. Each object's layout is read at most once; its
 * height and unfolded size are then kept, so that further references to it cost only a lookup. For
 * XML, a single scan over the tags counts open elements without building a tree or checking that
 * the document is well formed.
 */
#include "platform/plist_structure_check.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/plist.h"

namespace platform::plist {
namespace {

// A binary list is the 8-byte header, the objects, the offset table and, at the very end, the
// 32-byte trailer.
constexpr std::uint64_t kHeaderSize = 8;
constexpr std::uint64_t kTrailerSize = 32;

Error malformed() {
  return Error(ErrorCode::InvalidFormat, "parse property list", "",
               "The data couldn’t be read because it isn’t in the correct format.");
}

Error tooDeep() {
  return Error(ErrorCode::TooDeep, "parse property list", "",
               "The data couldn’t be read because it is nested too deeply.");
}

// Does no bounds check: callers must first prove that offset + width lies within the bytes. The
// width is at most 8, or high bytes would be shifted out. The bytes 01 02 give 258.
std::uint64_t readBigEndian(std::string_view bytes, std::uint64_t offset, unsigned width) {
  std::uint64_t value = 0;
  for (unsigned i = 0; i < width; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

// An object is known by its index in the offset table. offsetSize is the width in bytes of a table
// entry, referenceSize that of a child's index inside a container.
struct Trailer {
  unsigned offsetSize;
  unsigned referenceSize;
  std::uint64_t objectCount;
  std::uint64_t topObject;
  std::uint64_t offsetTableOffset;
};

// Where an object's children are listed; no children for a scalar.
struct ObjectLayout {
  // Counts references, not entries: a dictionary of 3 entries has 6.
  std::uint64_t childCount = 0;
  std::uint64_t referencesOffset = 0;
  bool isContainer = false;
  // Its first half of children are keys.
  bool isDictionary = false;
};

class BinaryGraphCheck {
 public:
  explicit BinaryGraphCheck(std::string_view bytes) : bytes_(bytes) {}

  Status run() {
    // Has to come first: it ties objectCount to the size of the input, and the vectors below are
    // sized by it.
    if (Status s = readTrailer(); !s) return s;
    state_.assign(trailer_.objectCount, State::Unvisited);
    height_.assign(trailer_.objectCount, 0);
    unfolded_.assign(trailer_.objectCount, 0);
    keyChecked_.assign(trailer_.objectCount, false);
    // Without shared containers the unfolded tree has one node per
    // reference, so this never refuses a document that does not amplify.
    unfoldLimit_ = std::max<std::uint64_t>(std::uint64_t{1} << 20, bytes_.size() + 1);
    return walkFrom(trailer_.topObject);
  }

 private:
  // Open means the container is on the stack now, so meeting it again is a cycle. Done means its
  // height and unfolded size are final.
  enum class State : std::uint8_t { Unvisited, Open, Done };

  struct Frame {
    std::uint64_t object;
    ObjectLayout layout;
    // Index of the next reference to follow; the frame is complete when it reaches childCount.
    std::uint64_t nextChild = 0;
    // Containers on the longest way down, this one included.
    int height = 1;
    // Nodes in this subtree if every shared object were written out again at each reference, this
    // one included.
    std::uint64_t unfolded = 1;
  };

  Status readTrailer() {
    if (bytes_.size() < kHeaderSize + kTrailerSize || !bytes_.starts_with("bplist00"))
      return malformed();
    // The trailer starts here; its first 6 bytes are not used by this check.
    const std::uint64_t at = bytes_.size() - kTrailerSize;
    trailer_.offsetSize = static_cast<unsigned char>(bytes_[at + 6]);
    trailer_.referenceSize = static_cast<unsigned char>(bytes_[at + 7]);
    trailer_.objectCount = readBigEndian(bytes_, at + 8, 8);
    trailer_.topObject = readBigEndian(bytes_, at + 16, 8);
    trailer_.offsetTableOffset = readBigEndian(bytes_, at + 24, 8);
    const auto& t = trailer_;
    if (t.offsetSize < 1 || t.offsetSize > 8 || t.referenceSize < 1 || t.referenceSize > 8)
      return malformed();
    if (t.offsetTableOffset < kHeaderSize || t.offsetTableOffset > at) return malformed();
    // Dividing avoids the overflow that objectCount * offsetSize could have. With 10 bytes of
    // table and 2-byte offsets, at most 5 objects fit. The checks above make sure that the divisor
    // is not zero and the subtraction does not wrap.
    if (t.objectCount == 0 || t.objectCount > (at - t.offsetTableOffset) / t.offsetSize)
      return malformed();
    if (t.topObject >= t.objectCount) return malformed();
    return Status::success();
  }

  // Lengths above 14 follow the marker as an integer object.
  Status readLength(std::uint64_t& position, unsigned lowNibble, std::uint64_t& length) const {
    // `position` comes in just past the marker and is left at the first byte of content.
    if (lowNibble != 0xF) {
      length = lowNibble;
      return Status::success();
    }
    const std::uint64_t end = trailer_.offsetTableOffset;
    if (position >= end) return malformed();
    const auto marker = static_cast<unsigned char>(bytes_[position]);
    // Only integers of 1, 2, 4 or 8 bytes are taken as a length.
    if ((marker >> 4) != 0x1 || (marker & 0xF) > 3) return malformed();
    const unsigned width = 1u << (marker & 0xF);
    if (end - position - 1 < width) return malformed();
    length = readBigEndian(bytes_, position + 1, width);
    // For the bytes 5F 10 14, the width is 1, the length is 20 and the position moves on by 2.
    position += 1 + width;
    return Status::success();
  }

  // `object` must be below objectCount, or the table read would leave the table. Objects have to
  // lie wholly between the header and the offset table.
  Status readLayout(std::uint64_t object, ObjectLayout& layout) const {
    const std::uint64_t end = trailer_.offsetTableOffset;
    const std::uint64_t offset =
        readBigEndian(bytes_, end + object * trailer_.offsetSize, trailer_.offsetSize);
    if (offset < kHeaderSize || offset >= end) return malformed();
    const auto marker = static_cast<unsigned char>(bytes_[offset]);
    const unsigned type = marker >> 4;
    const unsigned low = marker & 0xF;
    std::uint64_t position = offset + 1;
    // Bytes that must follow the marker, given in units of `unit`.
    std::uint64_t length = 0;
    std::uint64_t unit = 1;
    switch (type) {
      case 0x0:  // false, true
        if (low != 0x8 && low != 0x9) return malformed();
        break;
      case 0x1:  // integer of 2^n bytes
        if (low > 4) return malformed();
        length = std::uint64_t{1} << low;
        break;
      case 0x2:  // real of 2^n bytes
        if (low != 2 && low != 3) return malformed();
        length = std::uint64_t{1} << low;
        break;
      case 0x3:  // date
        if (low != 3) return malformed();
        length = 8;
        break;
      case 0x4:  // data
      case 0x5:  // ASCII string
        if (Status s = readLength(position, low, length); !s) return s;
        break;
      case 0x6:  // UTF-16 string
        if (Status s = readLength(position, low, length); !s) return s;
        unit = 2;
        break;
      case 0x8:  // UID
        // The low half holds the byte count less one, so 0x80 has one byte. UIDs pass here, but
        // valueOfNode has no Value for them.
        length = low + 1;
        break;
      case 0xA:  // array
      case 0xC:  // set
      case 0xD:  // dictionary: keys, then values
        if (Status s = readLength(position, low, length); !s) return s;
        if (type == 0xD) {
          // Without this the doubling could wrap to a small number and slip past the bound below.
          if (length > UINT64_MAX / 2) return malformed();
          length *= 2;
        }
        unit = trailer_.referenceSize;
        // Filled in before the bound is checked, so the caller may use it only on success.
        layout = {length, position, true, type == 0xD};
        break;
      default:
        return malformed();
    }
    // Divided rather than multiplied, so that a huge length cannot overflow. A dictionary of 3
    // entries with 2-byte references has length 6 and needs 12 bytes.
    if (length > (end - position) / unit) return malformed();
    return Status::success();
  }

  // A key is a string without NUL: libplist asserts on any other (and so
  // would end the process), keeping keys as C strings.
  Status checkKey(std::uint64_t object) const {
    // Runs before enter() has seen the object, so it makes its own range checks.
    const std::uint64_t end = trailer_.offsetTableOffset;
    std::uint64_t position =
        readBigEndian(bytes_, end + object * trailer_.offsetSize, trailer_.offsetSize);
    if (position < kHeaderSize || position >= end) return malformed();
    const auto marker = static_cast<unsigned char>(bytes_[position++]);
    const unsigned type = marker >> 4;
    if (type != 0x5 && type != 0x6) return malformed();
    std::uint64_t length = 0;
    if (Status s = readLength(position, marker & 0xF, length); !s) return s;
    // UTF-16 is tested by whole units: "A" is 00 41, and its zero byte is not a NUL.
    const unsigned unit = type == 0x6 ? 2 : 1;
    if (length > (end - position) / unit) return malformed();
    for (std::uint64_t i = 0; i < length; ++i) {
      if (readBigEndian(bytes_, position + i * unit, unit) == 0) return malformed();
    }
    return Status::success();
  }

  Status walkFrom(std::uint64_t top) {
    // A scalar at the top completes in enter() and leaves the stack empty, so the loop does not
    // run.
    if (Status s = enter(top); !s) return s;
    while (!stack_.empty()) {
      Frame& frame = stack_.back();
      if (frame.nextChild == frame.layout.childCount) {
        // Copied because pop_back destroys the frame that the reference names.
        const Frame done = frame;
        stack_.pop_back();
        // Must precede mergeIntoParent, which reads the height and size stored here.
        finish(done.object, done.height, done.unfolded);
        if (Status s = mergeIntoParent(done.object); !s) return s;
        continue;
      }
      const std::uint64_t child = readBigEndian(
          bytes_, frame.layout.referencesOffset + frame.nextChild * trailer_.referenceSize,
          trailer_.referenceSize);
      // Of 6 references in a dictionary, numbers 0 to 2 are keys and 3 to 5 their values.
      const bool isKey = frame.layout.isDictionary && frame.nextChild < frame.layout.childCount / 2;
      // Advanced before enter(), whose push may move the stack's storage and leave `frame`
      // dangling.
      ++frame.nextChild;
      // Guards the per-object vectors and the offset table, which are indexed with this number
      // from here on.
      if (child >= trailer_.objectCount) return malformed();
      // Kept apart from the visit state: an object first met as a value may be Done without having
      // been tested as a key.
      if (isKey && !keyChecked_[child]) {
        if (Status s = checkKey(child); !s) return s;
        keyChecked_[child] = true;  // shared keys are read once
      }
      switch (state_[child]) {
        case State::Open:
          return malformed();  // a container inside itself
        case State::Done:
          // A shared object adds its full height and size again at each reference, though it is
          // not walked again.
          if (Status s = mergeIntoParent(child); !s) return s;
          break;
        case State::Unvisited:
          if (Status s = enter(child); !s) return s;
          break;
      }
    }
    return Status::success();
  }

  // Opens a container's frame, or completes a scalar at once.
  Status enter(std::uint64_t object) {
    ObjectLayout layout;
    if (Status s = readLayout(object, layout); !s) return s;
    if (!layout.isContainer) {
      // A scalar has height 0, as only containers count, and is one node.
      finish(object, 0, 1);
      return stack_.empty() ? Status::success() : mergeIntoParent(object);
    }
    // With 127 containers open, one more is allowed; with 128, it is refused.
    if (stack_.size() + 1 > static_cast<std::size_t>(plist::kMaximumNestingDepth)) return tooDeep();
    state_[object] = State::Open;
    stack_.push_back(Frame{object, layout});
    return Status::success();
  }

  void finish(std::uint64_t object, int height, std::uint64_t unfolded) {
    state_[object] = State::Done;
    // Fits in 8 bits: the depth checks keep each height at or below 128.
    height_[object] = static_cast<std::uint8_t>(height);
    unfolded_[object] = unfolded;
  }

  // The depth is tested at each reference because a shared container may hang at several levels.
  // One of height 3 passes under a parent at depth 125, but under one at 126 it would reach 129.
  Status mergeIntoParent(std::uint64_t child) {
    if (stack_.empty()) return Status::success();
    Frame& parent = stack_.back();
    // The parent sits at depth stack_.size(); the child adds its own height.
    if (stack_.size() + height_[child] > static_cast<std::size_t>(plist::kMaximumNestingDepth))
      return tooDeep();
    parent.height = std::max(parent.height, 1 + height_[child]);
    // Sharing can grow a small file exponentially: arrays that each list the one below twice
    // unfold to 3, 7, 15 nodes and so on, and the 20th level passes the lowest limit of 1048576.
    // Both terms are within the limit, so the sum cannot wrap.
    parent.unfolded += unfolded_[child];
    if (parent.unfolded > unfoldLimit_) return malformed();
    return Status::success();
  }

  std::string_view bytes_;
  Trailer trailer_{};
  std::vector<State> state_;
  std::vector<std::uint8_t> height_;
  std::vector<std::uint64_t> unfolded_;
  std::vector<bool> keyChecked_;
  std::uint64_t unfoldLimit_ = 0;
  // The open containers from the top object down; its size is the current depth.
  std::vector<Frame> stack_;
};

bool isContainerElement(std::string_view name) { return name == "array" || name == "dict"; }

}  // namespace

Status checkBinaryPlistStructure(std::string_view bytes) { return BinaryGraphCheck(bytes).run(); }

Status checkXmlPlistNesting(std::string_view text) {
  // The <plist> wrapper and a leaf element may enclose the containers.
  const std::size_t maximumElementDepth = plist::kMaximumNestingDepth + 2;
  // One flag per open element, so that a closing tag knows whether to lower containerDepth.
  std::vector<bool> openIsContainer;
  int containerDepth = 0;
  std::size_t position = 0;
  // Without the terminator, the position goes to the end of the text and the scan stops.
  const auto skipPast = [&](std::string_view terminator) {
    std::size_t end = text.find(terminator, position);
    position = end == std::string_view::npos ? text.size() : end + terminator.size();
  };
  while ((position = text.find('<', position)) != std::string_view::npos) {
    const std::string_view rest = text.substr(position);
    // Comments and CDATA are tested before the plain "<!", which would end them at their first ">"
    // and count tags inside them.
    if (rest.starts_with("<!--")) {
      // Steps over the opener first, so that its own dashes cannot serve as part of "-->".
      position += 4;
      skipPast("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      position += 9;
      skipPast("]]>");
    } else if (rest.starts_with("<?")) {
      position += 2;
      skipPast("?>");
    } else if (rest.starts_with("<!")) {
      // A document type ends at its first ">" here even if a parser would
      // read further: what follows is then counted, never skipped.
      position += 2;
      skipPast(">");
    } else if (rest.starts_with("</")) {
      // Names are not matched: a closing tag closes the innermost element, and one with nothing
      // open is ignored.
      if (!openIsContainer.empty()) {
        if (openIsContainer.back()) --containerDepth;
        openIsContainer.pop_back();
      }
      position += 2;
      skipPast(">");
    } else {
      // Quotes are not honoured: a ">" inside an attribute ends the tag
      // early, so the rest is scanned rather than skipped.
      const std::size_t close = rest.find('>');
      const std::string_view tag =
          rest.substr(1, close == std::string_view::npos ? rest.size() - 1 : close - 1);
      const bool selfClosing = tag.ends_with('/');
      // The name ends at white space or a slash, so "<dict a='1'>" and "<dict/>" both give "dict".
      const std::string_view name = tag.substr(0, tag.find_first_of(" \t\r\n/"));
      const bool container = isContainerElement(name);
      // Tested for self-closing containers too, as an empty array still adds a level of its own.
      if (container && containerDepth + 1 > plist::kMaximumNestingDepth) return tooDeep();
      if (!selfClosing) {
        // Bounds elements of any name, so that deep nesting of other tags is refused as well.
        if (openIsContainer.size() + 1 > maximumElementDepth) return tooDeep();
        openIsContainer.push_back(container);
        if (container) ++containerDepth;
      }
      position = close == std::string_view::npos ? text.size() : position + close + 1;
    }
  }
  // Elements left open are no error here; whether the XML is valid is left to libplist.
  return Status::success();
}

}  // namespace platform::plist
