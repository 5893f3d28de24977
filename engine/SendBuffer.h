#pragma once
// The send buffer: text is appended at its end and keyed from its front. Taking a character
// from the front costs the same however much text waits behind it: the characters taken are
// let go of together, once they are as many as those left.
#include <cstddef>
#include <string_view>

#include "engine/Text.h"

namespace vadazu {

class SendBuffer {
  public:
    static constexpr std::size_t npos = Text::npos;

    SendBuffer() = default;
    explicit SendBuffer(Text text) : text_(std::move(text)) {}
    SendBuffer& operator=(Text text) {
        text_ = std::move(text);
        head_ = 0;
        return *this;
    }
    SendBuffer& operator=(const char32_t* text) { return *this = Text(text); }

    bool empty() const { return head_ == text_.size(); }
    std::size_t size() const { return text_.size() - head_; }
    char32_t front() const { return text_[head_]; }
    char32_t& front() { return text_[head_]; }
    char32_t operator[](std::size_t i) const { return text_[head_ + i]; }
    char32_t& operator[](std::size_t i) { return text_[head_ + i]; }
    std::size_t rfind(char32_t c, std::size_t pos = npos) const { return view().rfind(c, pos); }
    char32_t back() const { return text_.back(); }
    const char32_t* begin() const { return text_.data() + head_; }
    const char32_t* end() const { return text_.data() + text_.size(); }
    std::u32string_view view() const { return std::u32string_view(text_).substr(head_); }
    operator std::u32string_view() const { return view(); }
    Text substr(std::size_t pos, std::size_t count = npos) const {
        return Text(view().substr(pos, count));
    }

    void clear() {
        text_.clear();
        head_ = 0;
    }
    void pop_back() {
        if (!empty())
            text_.pop_back();
    }
    SendBuffer& operator+=(std::u32string_view text) {
        text_ += text;
        return *this;
    }
    SendBuffer& operator+=(char32_t c) {
        text_ += c;
        return *this;
    }
    // Removes `count` characters from `pos` on; from the front in constant time.
    void erase(std::size_t pos, std::size_t count = npos) {
        if (pos > 0) {
            text_.erase(head_ + pos, count);
            return;
        }
        head_ += count < size() ? count : size();
        if (head_ == text_.size()) {
            clear();
        } else if (head_ >= kCompactAt && head_ >= size()) {
            text_.erase(0, head_);
            head_ = 0;
        }
    }

    friend bool operator==(const SendBuffer& a, std::u32string_view b) { return a.view() == b; }

  private:
    static constexpr std::size_t kCompactAt = 4096;
    Text text_;
    std::size_t head_ = 0;  // characters already taken
};

}  // namespace vadazu
