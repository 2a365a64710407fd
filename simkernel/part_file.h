// The simulated kernel's part format (simkernel/PART_FORMAT.md): encoding the
// session's records as text or binary, decoding and checking a whole file, and
// applying it, either as a part added with new tags or as a snapshot that
// replaces the session. Internal to the pskernel library.
#ifndef KTWI_SIMKERNEL_PART_FILE_H
#define KTWI_SIMKERNEL_PART_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel_state.h"

namespace simkernel::detail {

constexpr int kPartFormatVersion = 1;

enum class Encoding { kBinary, kText };

// What a file holds: one part (tags are file-local ids, mapped on loading), or
// the whole session (a rollback snapshot, tags kept).
enum class ImageKind { kPart, kSession };

// Where encoded bytes go. A sink that fails stays failed and ignores the rest.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual void Append(const char* data, std::size_t size) = 0;
};

// The running checksum of the format: 64-bit FNV-1a.
constexpr std::uint64_t kChecksumStart = 14695981039346656037ull;
std::uint64_t Checksum(std::uint64_t sum, const char* data, std::size_t size);

// Writes the records of the format in the order the file holds them.
class RecordEncoder {
  public:
    RecordEncoder(Encoding encoding, ByteSink& sink) : encoding_(encoding), sink_(sink) {}

    void Magic(ImageKind kind);
    void DefinitionsHeading(std::size_t count);
    void Definition(int id, const AttDefInfo& def);
    void EntitiesHeading(std::size_t count);
    // An entity and, after it, its attributes in their order.
    void EntityWithAttributes(int id, const Entity& entity, const State& state);
    // The end record with the checksum of every byte before it.
    void End(std::uint64_t checksum);

  private:
    void Text(const std::string& line);
    void U8(std::uint8_t v);
    void U32(std::uint32_t v);
    void I32(std::int32_t v);
    void U64(std::uint64_t v);
    void Bytes(const std::string& s);
    void Field(int type, const detail::Field& field);

    Encoding encoding_;
    ByteSink& sink_;
};

// ---- Decoded content --------------------------------------------------------

struct ImageAttribute {
    int id = 0;
    int definition = 0;  // id of a definition of the image
    std::vector<detail::Field> fields;
};

struct ImageEntity {
    int id = 0;
    int classToken = 0;
    int part = 0;
    int groupClass = 0;
    int bodyType = 0;
    std::vector<int> members;
    std::vector<ImageAttribute> attributes;
};

struct Image {
    ImageKind kind = ImageKind::kPart;
    Encoding encoding = Encoding::kText;
    std::vector<AttDefInfo> definitions;  // tag = the id in the file
    std::vector<ImageEntity> entities;
};

struct Outcome {
    int status = 0;
    std::string message;
    int part = 0;  // ApplyPart: the new part
};

// Decodes and checks a whole file: syntax, checksum, version, and that every
// reference resolves and every value fits its field. Nothing is applied.
Outcome Decode(const char* data, std::size_t size, Image& image);

// Adds a part image to the session with new tags. Checks the definitions
// against the session's first; on any failure the session is unchanged.
Outcome ApplyPart(const Image& image);

// Replaces the session's entities, definitions and attributes by a session
// image, tags kept. On failure the session is unchanged.
Outcome RestoreSession(const Image& image);

// The entities of a part: the part first, then what belongs to it, in tag order.
std::vector<int> PartEntities(int part);

}  // namespace simkernel::detail

#endif  // KTWI_SIMKERNEL_PART_FILE_H
