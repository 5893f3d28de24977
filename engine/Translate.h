#pragma once
// Texts vadazu adds for the operator are written in English as translate("vadazu", "...")
// (where Qt's lupdate finds them) and looked up in the operator's language by the translator
// the window installs. The engine itself stays without Qt.
#include <initializer_list>
#include <string>
#include <string_view>

namespace vadazu {

using Translator = std::string (*)(const char* context, const char* source);

// Installed once at start-up; without one, texts stay English.
void setTranslator(Translator translator);

std::string translate(const char* context, const char* source);

// A text the system made (strerror and the like) in the script of vadazu's own Serbian: the C
// library's Serbian is Cyrillic, vadazu's is Latin. Under other languages it stays as it is.
std::string systemText(std::string text);
// The same for a Serbian text whatever the language in force.
std::string serbianLatin(std::string_view text);

// `text` with %1 ... %9 replaced by `args`, in one pass: what an argument holds is never taken
// for a place-holder.
std::string fill(std::string_view text, std::initializer_list<std::string_view> args);

}  // namespace vadazu
