#pragma once
// The case of a DOS name's letters, as DOS folds them: A to Z and a to z
// only, whatever the locale, for a byte of a DOS path and for a character
// of a Windows name alike.

namespace runsupport::host_core {

template <typename Char>
constexpr Char asciiUpper(Char c) {
    return (c >= Char('a') && c <= Char('z')) ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

template <typename Char>
constexpr Char asciiLower(Char c) {
    return (c >= Char('A') && c <= Char('Z')) ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

}  // namespace runsupport::host_core
