#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Tables written to and read back from a file of our own, in this machine's byte order. The
// reader checks every length against what is left and throws BadSavedBytes, so a damaged file
// never reads past its end.
namespace savedbytes {

class BadSavedBytes : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Writer {
  public:
    void U32(uint32_t v) { Raw(&v, sizeof v); }
    void U64(uint64_t v) { Raw(&v, sizeof v); }
    void Text(std::string_view text) {
        U32(static_cast<uint32_t>(text.size()));
        bytes_.append(text);
    }
    void U32s(std::span<const uint32_t> values) {
        U32(static_cast<uint32_t>(values.size()));
        Raw(values.data(), values.size() * sizeof(uint32_t));
    }
    // Pads to a multiple of eight bytes, so that the tables that follow can be read in place.
    void Align() { bytes_.append((8 - bytes_.size() % 8) % 8, '\0'); }
    void Raw(const void* data, std::size_t size) {
        bytes_.append(static_cast<const char*>(data), size);
    }
    std::string& Bytes() { return bytes_; }

  private:
    std::string bytes_;
};

class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    uint32_t U32() { return Value<uint32_t>(); }
    uint64_t U64() { return Value<uint64_t>(); }
    std::string_view Text() { return Take(U32()); }
    std::string_view Take(std::size_t size) {
        if (size > bytes_.size() - at_) throw BadSavedBytes("saved table cut short");
        const std::string_view out = bytes_.substr(at_, size);
        at_ += size;
        return out;
    }
    // A table of `count` numbers in place; the bytes must be aligned as Writer::Align leaves
    // them (a mapping starts on a page).
    std::span<const uint32_t> U32sInPlace(std::size_t count) {
        if (count > (bytes_.size() - at_) / sizeof(uint32_t)) {
            throw BadSavedBytes("saved table cut short");
        }
        const std::string_view raw = Take(count * sizeof(uint32_t));
        if (reinterpret_cast<std::uintptr_t>(raw.data()) % alignof(uint32_t) != 0) {
            throw BadSavedBytes("saved table out of line");
        }
        return {reinterpret_cast<const uint32_t*>(raw.data()), count};
    }
    std::vector<uint32_t> U32s() {
        const uint32_t count = U32();
        if (count > (bytes_.size() - at_) / sizeof(uint32_t)) {
            throw BadSavedBytes("saved table cut short");
        }
        const std::string_view raw = Take(count * sizeof(uint32_t));
        std::vector<uint32_t> out(count);
        // An empty table has no storage to copy into; memcpy may not be handed its null.
        if (count != 0) std::memcpy(out.data(), raw.data(), raw.size());
        return out;
    }
    void Align() { Take((8 - at_ % 8) % 8); }
    bool AtEnd() const { return at_ == bytes_.size(); }

  private:
    template <class T>
    T Value() {
        T v;
        std::memcpy(&v, Take(sizeof v).data(), sizeof v);
        return v;
    }
    std::string_view bytes_;
    std::size_t at_ = 0;
};

}  // namespace savedbytes
