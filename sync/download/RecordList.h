#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace zs {

/// Records of one kind packed back to back in one buffer, so that a reply of tens of thousands
/// of records costs about the bytes of their values. Filled in order and walked in order; the
/// walk unpacks one record at a time into its iterator. `PackRecord(std::string&, const Record&)`
/// and `UnpackRecord(std::string_view&, std::size_t index, Record&)` give the byte form.
template <typename Record>
class RecordList {
  public:
    class const_iterator {
      public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Record;
        using difference_type = std::ptrdiff_t;
        using pointer = const Record*;
        using reference = const Record&;

        const Record& operator*() const { return record_; }
        const Record* operator->() const { return &record_; }
        const_iterator& operator++() {
            ++index_;
            unpack();
            return *this;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }

      private:
        friend class RecordList;
        const_iterator(std::string_view bytes, std::size_t count, std::size_t index)
            : rest_(bytes), count_(count), index_(index) {
            unpack();
        }
        // Each record is unpacked as the iterator reaches it, taking its bytes off the front.
        void unpack() {
            if (index_ < count_)
                UnpackRecord(rest_, index_, record_);
        }

        std::string_view rest_;
        std::size_t count_ = 0;
        std::size_t index_ = 0;
        Record record_{};
    };

    void push_back(const Record& record) {
        PackRecord(bytes_, record);
        ++count_;
    }
    /// Gives the buffer back to the allocator, not only its content.
    void release() {
        std::string().swap(bytes_);
        count_ = 0;
    }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const_iterator begin() const { return const_iterator(bytes_, count_, 0); }
    const_iterator end() const { return const_iterator({}, count_, count_); }

  private:
    std::string bytes_;
    std::size_t count_ = 0;
};

}  // namespace zs
