/*
 * Reads a semantic version from text, writes it back as text and orders two of them. Reading cuts
 * the text at the first "+", then cuts what stands before it at the first "-", and expects three
 * numbers in what is left. The checkers for numbers and identifiers return a reason on refusal and
 * nothing on success, and the first reason ends the reading. Ordering goes through the three
 * numbers, then the pre-release lists, then the build lists, both lists under the same identifier
 * rules.
 */
#include "commun/version.hpp"

#include "commun/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <tuple>

namespace quillmoor {
namespace {

bool est_chiffre(char c)
{
    // A plain range test depends neither on the locale nor on the sign of char, unlike
    // std::isdigit.
    return c >= '0' && c <= '9';
}

bool est_numerique(std::string_view s)
{
    // The empty test is needed because all_of is true on an empty range.
    return !s.empty() && std::ranges::all_of(s, est_chiffre);
}

bool caractere_d_identifiant(char c)
{
    return est_chiffre(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Keeps empty pieces: "1..2" gives "1", "" and "2", and an empty text gives one empty piece, so
// the callers can refuse them. The pieces are views into the caller's text and must not outlive
// it.
std::vector<std::string_view> decouper(std::string_view texte, char separateur)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const auto fin = texte.find(separateur);
        parts.push_back(texte.substr(0, fin));
        if (fin == std::string_view::npos) {
            return parts;
        }
        texte.remove_prefix(fin + 1);
    }
}

// The reason a text is not a version, or nothing.
std::optional<std::string_view> lire_nombre(std::string_view s, std::uint64_t& valeur)
{
    if (s.empty()) {
        return "nombre vide";
    }
    if (!est_numerique(s)) {
        return "caractere interdit dans un nombre";
    }
    if (s.size() > 1 && s[0] == '0') {
        return "zero en tete d'un nombre";
    }
    valeur = 0;
    for (const char c : s) {
        const auto chiffre = static_cast<std::uint64_t>(c - '0');
        // Tested before the multiplication, because unsigned overflow would wrap silently. With
        // 1844674407370955161 already read, a 5 gives exactly the largest 64-bit value and passes,
        // while a 6 is refused.
        if (valeur > (std::numeric_limits<std::uint64_t>::max() - chiffre) / 10) {
            return "nombre trop grand";
        }
        valeur = valeur * 10 + chiffre;
    }
    return std::nullopt;
}

// On a refusal `sortie` keeps the identifiers read so far, so the caller must drop it. A sign with
// nothing behind it, as in "1.0.0-", arrives here as an empty text and is refused as an empty
// identifier.
std::optional<std::string_view> lire_identifiants(std::string_view s, bool pre_version,
                                                  std::vector<std::string>& sortie)
{
    for (const auto id : decouper(s, '.')) {
        if (id.empty()) {
            return "identifiant vide";
        }
        if (!std::ranges::all_of(id, caractere_d_identifiant)) {
            return "caractere interdit";
        }
        // Build metadata may keep leading zeros; pre-release numbers may not.
        if (pre_version && est_numerique(id) && id.size() > 1 && id[0] == '0') {
            return "zero en tete d'un identifiant numerique";
        }
        sortie.emplace_back(id);
    }
    return std::nullopt;
}

std::strong_ordering comparer_identifiant(std::string_view a, std::string_view b)
{
    const bool na = est_numerique(a);
    const bool nb = est_numerique(b);
    if (na && nb) {
        // Numbers of any length: compare without leading zeros, longer is larger.
        const auto sans_zeros = [](std::string_view s) {
            const auto debut = s.find_first_not_of('0');
            // A number made only of zeros becomes an empty view, which makes it shorter, and so
            // smaller, than any other value.
            return debut == std::string_view::npos ? std::string_view{} : s.substr(debut);
        };
        const auto va = sans_zeros(a);
        const auto vb = sans_zeros(b);
        // "10" ranks above "9" here because it has more digits; a bytewise comparison would say
        // the opposite.
        if (const auto c = va.size() <=> vb.size(); c != 0) {
            return c;
        }
        // At equal length, the bytewise order of digits is the numeric order.
        if (const auto c = va <=> vb; c != 0) {
            return c;
        }
        // Equal values end here: "01" comes before "1". Answering "equal" would contradict
        // operator==, which compares the texts.
        return a <=> b;
    }
    if (na != nb) {
        return na ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return a <=> b;
}

std::strong_ordering comparer_liste(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    const auto n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (const auto c = comparer_identifiant(a[i], b[i]); c != 0) {
            return c;
        }
    }
    // The common part is equal, so the shorter list ranks lower: "alpha" comes before "alpha.1".
    return a.size() <=> b.size();
}

std::string joindre(const std::vector<std::string>& ids)
{
    return fmt::format("{}", fmt::join(ids, "."));
}

} // namespace

std::string Version::texte() const
{
    std::string t = fmt::format("{}.{}.{}", majeure, mineure, correctif);
    if (!pre_version.empty()) {
        t += '-';
        t += joindre(pre_version);
    }
    if (!construction.empty()) {
        t += '+';
        t += joindre(construction);
    }
    return t;
}

std::strong_ordering operator<=>(const Version& a, const Version& b)
{
    if (const auto c = std::tie(a.majeure, a.mineure, a.correctif) <=> std::tie(b.majeure, b.mineure, b.correctif);
        c != 0) {
        return c;
    }
    // Has to come before the list comparison, which ranks an empty list lowest and would put 1.0.0
    // below 1.0.0-rc.
    if (a.pre_version.empty() != b.pre_version.empty()) {
        return a.pre_version.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    if (const auto c = comparer_liste(a.pre_version, b.pre_version); c != 0) {
        return c;
    }
    return comparer_liste(a.construction, b.construction);
}

Resultat<Version> lire_la_version(std::string_view texte)
{
    const auto refus = [&](std::string_view raison) {
        return Echec(fmt::format("\"{}\" n'est pas une version semantique ({})", apercu(texte, 64), raison));
    };
    if (texte.empty()) {
        return refus("texte vide");
    }
    Version v;
    std::string_view reste = texte;
    // The build part is cut off first because it may hold a "-": in "1.0.0+a-b" the hyphen belongs
    // to the build. A second "+" stays in the identifiers and is refused there as a forbidden
    // character.
    if (const auto plus = reste.find('+'); plus != std::string_view::npos) {
        if (const auto r = lire_identifiants(reste.substr(plus + 1), false, v.construction)) {
            return refus(*r);
        }
        reste = reste.substr(0, plus);
    }
    // Only the first "-" separates; later ones belong to the identifiers, so "1.0.0-x-y" has the
    // single pre-release identifier "x-y".
    if (const auto tiret = reste.find('-'); tiret != std::string_view::npos) {
        if (const auto r = lire_identifiants(reste.substr(tiret + 1), true, v.pre_version)) {
            return refus(*r);
        }
        reste = reste.substr(0, tiret);
    }
    const auto nombres = decouper(reste, '.');
    if (nombres.size() != 3) {
        return refus("trois nombres attendus");
    }
    for (std::size_t i = 0; i < 3; ++i) {
        std::uint64_t* cible = i == 0 ? &v.majeure : i == 1 ? &v.mineure : &v.correctif;
        if (const auto r = lire_nombre(nombres[i], *cible)) {
            return refus(*r);
        }
    }
    return v;
}

} // namespace quillmoor
