// HTML pages of a bundle are rewritten for the content security policy. The
// rewriting may only add nonce attributes: taking them out of the page gives back
// the input (after the UTF-8 repair it documents), and every hash it lists is the
// hash of a script of the page it serves, in document order.

#include "commun/utf8.hpp"
#include "exiger.hpp"
#include "interface/empreinte.hpp"
#include "interface/reecriture_html.hpp"
#include "interface/source_de_contenu.hpp"

#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace quillmoor;
using namespace quillmoor::interface;

namespace {

char minuscule(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool finit_par_sans_casse(std::string_view s, std::size_t fin, std::string_view suffixe)
{
    if (fin < suffixe.size()) {
        return false;
    }
    for (std::size_t k = 0; k < suffixe.size(); ++k) {
        if (minuscule(s[fin - suffixe.size() + k]) != suffixe[k]) {
            return false;
        }
    }
    return true;
}

bool lettre_ou_chiffre(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string attribut(std::string_view marque)
{
    return " nonce=\"" + std::string(marque) + "\"";
}

// Length of a nonce attribute the rewriting may have added at `i`: right after the
// whole name of a script or style tag, with that kind's placeholder. 0 if none.
std::size_t ajout_en(std::string_view page, std::size_t i)
{
    const std::pair<std::string_view, std::string_view> sortes[] = {{"<script", marque_nonce_script},
                                                                    {"<style", marque_nonce_style}};
    for (const auto& [balise, marque] : sortes) {
        const auto a = attribut(marque);
        if (finit_par_sans_casse(page, i, balise) && page.substr(i).starts_with(a) &&
            (i + a.size() == page.size() || !lettre_ou_chiffre(page[i + a.size()]))) {
            return a.size();
        }
    }
    return 0;
}

// Whether `page` is `reference` with some added nonce attributes. Where an added
// attribute and the reference's own text could both match, both ways are tried.
bool reference_plus_des_nonces(std::string_view page, std::string_view reference)
{
    std::set<std::pair<std::size_t, std::size_t>> vus;
    std::vector<std::pair<std::size_t, std::size_t>> a_essayer{{0, 0}};
    while (!a_essayer.empty()) {
        auto [i, j] = a_essayer.back();
        a_essayer.pop_back();
        for (;;) {
            if (i == page.size() && j == reference.size()) {
                return true;
            }
            if (const auto n = ajout_en(page, i); n > 0 && vus.insert({i + n, j}).second) {
                a_essayer.emplace_back(i + n, j);
            }
            if (i < page.size() && j < reference.size() && page[i] == reference[j]) {
                ++i;
                ++j;
                continue;
            }
            break;
        }
    }
    return false;
}

// Positions of every "</script" (any case), then the end of the page: where the
// content of a script can end.
std::vector<std::size_t> fins_possibles(std::string_view page)
{
    std::vector<std::size_t> fins;
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (finit_par_sans_casse(page, i + 8, "</script")) {
            fins.push_back(i);
        }
    }
    fins.push_back(page.size());
    return fins;
}

// Each hash, in order, must be the hash of a text that follows a ">" and ends at a
// later possible end than the previous hash's, without crossing a "</script".
bool empreintes_des_scripts_de_la_page(std::string_view page, const std::vector<std::string>& empreintes)
{
    const auto fins = fins_possibles(page);
    std::size_t k = 0;
    for (const auto& empreinte : empreintes) {
        bool trouvee = false;
        for (; k < fins.size() && !trouvee; ++k) {
            const std::size_t debut_du_segment = k == 0 ? 0 : fins[k - 1] + 1;
            for (std::size_t a = debut_du_segment + 1; a < fins[k] && !trouvee; ++a) {
                if (page[a - 1] == '>' && source_d_empreinte(page.substr(a, fins[k] - a)) == empreinte) {
                    trouvee = true;
                }
            }
        }
        if (!trouvee) {
            return false;
        }
    }
    return true;
}

std::size_t compter_sans_casse(std::string_view texte, std::string_view motif)
{
    std::size_t n = 0;
    for (std::size_t i = motif.size(); i <= texte.size(); ++i) {
        n += finit_par_sans_casse(texte, i, motif) ? 1 : 0;
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const auto entree = quillmoor::fuzz::en_texte(donnees, taille);
    const auto page = reecrire_la_page(entree);
    const auto reference = utf8_avec_remplacement(entree);

    EXIGER(est_de_l_utf8(page.texte));
    EXIGER(reference_plus_des_nonces(page.texte, reference));
    EXIGER(page.empreintes.size() <= compter_sans_casse(reference, "<script"));
    EXIGER(empreintes_des_scripts_de_la_page(page.texte, page.empreintes));
    return 0;
}
