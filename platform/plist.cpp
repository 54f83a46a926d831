// Property lists through libplist 2.2's C API, but for writing the binary
// form (binary_plist_writer.h). Input is bounded by plist_structure_check
// before libplist parses it.
#include "platform/plist.h"

#include <plist/plist.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>

#include "platform/binary_plist_writer.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/plist_structure_check.h"
#include "platform/string_format.h"
#include "platform/utf8.h"

namespace platform::plist {
namespace {

// plist_free releases a node together with its children, so a Node may own only the root of a
// tree. A child is released from its own Node as soon as it is attached to a parent.
struct NodeDeleter {
  void operator()(void* node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// Buffers that libplist's writers allocate go back through its matching free functions.
struct XmlBufferDeleter {
  void operator()(char* buffer) const { plist_to_xml_free(buffer); }
};
struct BinaryBufferDeleter {
  void operator()(char* buffer) const { plist_to_bin_free(buffer); }
};
// For what libplist leaves to the caller to free(): the dictionary iterator and each key copied
// out by it.
struct MallocDeleter {
  void operator()(void* pointer) const { std::free(pointer); }
};

// This prefix only picks the parser; the full "bplist00" is demanded by checkBinaryPlistStructure.
constexpr std::string_view kBinaryMagic = "bplist";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The path stays empty while only bytes are known; readFile adds it through fileError.
Error malformed(std::string_view path = {}) {
  return Error(ErrorCode::InvalidFormat, "parse property list", std::string(path),
               "The data couldn’t be read because it isn’t in the correct format.");
}

// The reason is a clause that completes the sentence, without a full stop.
Error unwritable(std::string_view reason) {
  return Error(ErrorCode::InvalidArgument, "serialize property list", "",
               "The property list couldn’t be written because " + std::string(reason) + ".");
}

// libplist 2.2 hands a date back as seconds and microseconds that are both
// truncated toward zero, so a microsecond went missing now and then and a
// date in the second before the reference date read as one after it. The
// date's binary form holds its seconds exactly; they are kept to the
// microsecond, as plist_new_date writes them. None if that form is not
// the one object that libplist writes for a date.
std::optional<double> dateSeconds(plist_t node) {
  char* raw = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(node, &raw, &length);
  // Takes ownership before the checks, so that an early return frees the buffer as well.
  std::unique_ptr<char, BinaryBufferDeleter> buffer(raw);
  // "bplist00", then the date's marker and its big-endian double.
  constexpr std::uint32_t kObjectAt = 8;
  // The high half of 0x33 says date and the low half says 2^3 = 8 bytes. Marker and double
  // together need 9 bytes after the header, 17 in all.
  if (!buffer || length < kObjectAt + 9 || static_cast<unsigned char>(raw[kObjectAt]) != 0x33)
    return std::nullopt;
  std::uint64_t bits = 0;
  for (std::uint32_t i = 1; i <= 8; ++i)
    bits = bits << 8 | static_cast<unsigned char>(raw[kObjectAt + i]);
  // The bits are reinterpreted, not converted. A NaN fails the comparison below and is returned
  // unrounded too.
  const double seconds = std::bit_cast<double>(bits);
  // Far past what plist_new_date can write, nothing is rounded.
  if (!(std::abs(seconds) < 1e10)) return seconds;
  return std::round(seconds * 1e6) / 1e6;
}

// Recursion is safe here: the input's depth was bounded before parsing.
Result<Value> valueOfNode(plist_t node) {
  // The first child that fails ends the whole conversion; its error travels up and the partly
  // built containers are dropped.
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN:
      return Value(plist_bool_val_is_true(node) != 0);
    // A node with all 64 bits set comes out as -1, which undoes the cast in nodeOfValue.
    case PLIST_UINT: {
      std::uint64_t number = 0;
      plist_get_uint_val(node, &number);
      // Stored as the two's complement bits of a signed integer.
      return Value(static_cast<std::int64_t>(number));
    }
    case PLIST_REAL: {
      double number = 0;
      plist_get_real_val(node, &number);
      return Value(number);
    }
    case PLIST_STRING: {
      std::uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      // Pointer and length still belong to the node, so the text is copied. A null pointer gives
      // the empty string.
      std::string string(text ? text : "", text ? length : 0);
      // libplist keeps the bytes it was given, and its writers mangle any
      // that are not UTF-8: such a string would not survive being written.
      if (!isValidUtf8(string)) return malformed();
      return Value(std::move(string));
    }
    case PLIST_DATE: {
      const std::optional<double> seconds = dateSeconds(node);
      if (!seconds) return malformed();
      return Value(Date{*seconds});
    }
    case PLIST_DATA: {
      std::uint64_t length = 0;
      // Borrowed from the node, hence the copy; a null pointer leaves the data empty.
      const char* bytes = plist_get_data_ptr(node, &length);
      Data data;
      if (bytes) data.bytes.assign(bytes, bytes + length);
      return Value(std::move(data));
    }
    case PLIST_ARRAY: {
      Array array;
      const std::uint32_t count = plist_array_get_size(node);
      array.reserve(count);
      for (std::uint32_t i = 0; i < count; ++i) {
        // The array node keeps ownership of its item, so it must not be wrapped in a Node here.
        Result<Value> item = valueOfNode(plist_array_get_item(node, i));
        if (!item) return item.error();
        array.push_back(std::move(item).value());
      }
      return Value(std::move(array));
    }
    // The result is a sorted map, so the order of the keys in the document is not kept.
    case PLIST_DICT: {
      Dictionary dictionary;
      plist_dict_iter rawIterator = nullptr;
      plist_dict_new_iter(node, &rawIterator);
      std::unique_ptr<void, MallocDeleter> iterator(rawIterator);
      while (true) {
        char* rawKey = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iterator.get(), &rawKey, &item);
        // Each step hands out a fresh copy of the key. Owning it at once frees it on every way out
        // of this pass, including the break and the error returns.
        std::unique_ptr<char, MallocDeleter> key(rawKey);
        // A null item, not a null key, marks the end of the dictionary.
        if (!item) break;
        if (key && !isValidUtf8(key.get())) return malformed();
        Result<Value> value = valueOfNode(item);
        if (!value) return value.error();
        // Should a key come up twice, the later value replaces the earlier one.
        dictionary.insert_or_assign(key ? key.get() : "", std::move(value).value());
      }
      return Value(std::move(dictionary));
    }
    default:
      // UIDs (keyed archives) and the internal key type have no Value.
      return malformed();
  }
}

// Has its own code, so that callers can tell excessive depth from the InvalidArgument of
// unwritable.
Error tooDeepToWrite() {
  return Error(ErrorCode::TooDeep, "serialize property list", "",
               "The property list couldn’t be written because it is nested too deeply.");
}

// What neither writer can write. `enclosing` counts the containers around
// the value; the same bound as for parsing keeps the recursive writers safe.
Status checkWritable(const Value& value, int enclosing) {
  const bool container = value.isArray() || value.isDictionary();
  if (container && enclosing + 1 > kMaximumNestingDepth) return tooDeepToWrite();
  switch (value.type()) {
    case Type::String:
      if (value.asString()->find('\0') != std::string::npos)
        return unwritable("a string holds a NUL character");
      break;
    case Type::Date: {
      const double whole = std::floor(value.asDate()->secondsSinceReferenceDate);
      if (!(whole >= std::numeric_limits<std::int32_t>::min() &&
            whole <= std::numeric_limits<std::int32_t>::max()))
        return unwritable("a date lies outside the years 1933 to 2069");
      break;
    }
    case Type::Array:
      for (const Value& item : *value.asArray())
        QUIL_RETURN_IF_ERROR(checkWritable(item, enclosing + 1));
      break;
    case Type::Dictionary:
      for (const auto& [key, item] : *value.asDictionary()) {
        if (key.find('\0') != std::string::npos) return unwritable("a key holds a NUL character");
        QUIL_RETURN_IF_ERROR(checkWritable(item, enclosing + 1));
      }
      break;
    default:
      break;
  }
  return Status::success();
}

// For the XML writer; `value` passed checkWritable().
Node nodeOfValue(const Value& value) {
  switch (value.type()) {
    case Type::Boolean:
      return Node(plist_new_bool(*value.numberBoolValue() ? 1 : 0));
    case Type::Integer:
      return Node(plist_new_uint(static_cast<std::uint64_t>(*value.asInteger())));
    case Type::Real:
      return Node(plist_new_real(*value.asReal()));
    case Type::String:
      return Node(plist_new_string(value.asString()->c_str()));
    case Type::Date: {
      const WrittenDate date = writtenDateOf(*value.asDate());
      return Node(plist_new_date(date.seconds, date.microseconds));
    }
    case Type::Data: {
      const auto& bytes = value.asData()->bytes;
      const char* start = bytes.empty() ? "" : reinterpret_cast<const char*>(bytes.data());
      return Node(plist_new_data(start, bytes.size()));
    }
    case Type::Array: {
      Node array(plist_new_array());
      for (const Value& item : *value.asArray())
        plist_array_append_item(array.get(), nodeOfValue(item).release());
      return array;
    }
    case Type::Dictionary: {
      Node dictionary(plist_new_dict());
      for (const auto& [key, item] : *value.asDictionary())
        plist_dict_set_item(dictionary.get(), key.c_str(), nodeOfValue(item).release());
      return dictionary;
    }
  }
  return Node(plist_new_dict());  // not reached: every type has its case
}

// libplist's tree of a whole list as our value, then freed. The value moves
// in a step of its own: moved within the aggregate's braces, GCC 12 takes it
// for storage read before it is set (-Wmaybe-uninitialized).
Result<Parsed> parsedFrom(plist_t root, Format format) {
  const Node owner(root);
  if (!root) return malformed();
  Result<Value> value = valueOfNode(root);
  if (!value) return value.error();
  Result<Parsed> parsed(Parsed{Value(), format});
  parsed->value = std::move(*value);
  return parsed;
}

Result<Parsed> parseBinary(std::string_view bytes) {
  if (Status s = checkBinaryPlistStructure(bytes); !s) return s.error();
  plist_t root = nullptr;
  plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  return parsedFrom(root, Format::Binary);
}

Result<Parsed> parseXml(std::string_view text) {
  if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
  if (Status s = checkXmlPlistNesting(text); !s) return s.error();
  plist_t root = nullptr;
  plist_from_xml(text.data(), static_cast<std::uint32_t>(text.size()), &root);
  return parsedFrom(root, Format::Xml);
}

// A parse failure, told about the file it was read from.
Error fileError(const Error& error, std::string_view path) {
  // Messages name only the last component, "b.plist" for "/a/b.plist"; the full path goes into the
  // error itself. The code is kept, and errors other than these two kinds keep their own
  // description.
  const std::string name = path::lastComponent(path);
  std::string description;
  switch (error.code()) {
    case ErrorCode::TooDeep:
      description =
          format("The file “%@” couldn’t be opened because it is nested too deeply.", name);
      break;
    case ErrorCode::InvalidFormat:
      description =
          format("The file “%@” couldn’t be opened because it isn’t in the correct format.", name);
      break;
    default:
      description = error.localizedDescription();
      break;
  }
  return Error(error.code(), "read property list", std::string(path), std::move(description));
}

}  // namespace

Result<Parsed> parse(std::string_view bytes) {
  // libplist measures its input in 32 bits.
  if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return malformed();
  // Whatever lacks the binary prefix is taken for XML, so arbitrary bytes fail there as malformed.
  if (bytes.starts_with(kBinaryMagic)) return parseBinary(bytes);
  return parseXml(bytes);
}

Result<std::string> serialize(const Value& value, Format format) {
  if (Status writable = checkWritable(value, 0); !writable) return writable.error();
  if (format == Format::Binary) return binaryPlistOf(value);
  const Node root = nodeOfValue(value);
  char* raw = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(root.get(), &raw, &length);
  std::unique_ptr<char, XmlBufferDeleter> buffer(raw);
  if (!buffer) return unwritable("the XML writer failed");
  return std::string(buffer.get(), length);
}

Result<Parsed> readFile(FileSystem& files, std::string_view path) {
  Result<std::vector<std::uint8_t>> bytes = files.readBytes(path, kMaximumFileSize);
  // A failed read is passed on unchanged; only parse failures are reworded by fileError.
  if (!bytes) return bytes.error();
  Result<Parsed> parsed =
      parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!parsed) return fileError(parsed.error(), path);
  return parsed;
}

Status writeFile(FileSystem& files, std::string_view path, const Value& value, Format format) {
  // Serialised in full before the file is touched, so a value that cannot be written leaves an
  // existing file as it was.
  Result<std::string> bytes = serialize(value, format);
  if (!bytes) {
    const Error& error = bytes.error();
    // Rebuilt because serialize() does not know the path; code and description stay the same.
    return Error(error.code(), "write property list", std::string(path),
                 error.localizedDescription());
  }
  return files.writeAtomically(path, *bytes);
}

}  // namespace platform::plist
