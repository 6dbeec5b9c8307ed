#pragma once

// Windows programs of a few hundred bytes, written field by field so that a
// test can make any header lie.

#include <cstdint>
#include <string>

namespace quillmoor::essais {

struct ChampsPe {
    std::uint16_t machine = 0x8664;          // IMAGE_FILE_MACHINE_AMD64
    std::uint16_t caracteristiques = 0x0022; // an executable image, large addresses
    std::uint16_t magique = 0x020B;          // PE32+
    std::uint16_t taille_optionnelle = 0xF0;
    std::uint32_t debut_pe = 0x80; // e_lfanew
};

inline void poser(std::string& octets, std::size_t position, std::uint32_t valeur, std::size_t taille)
{
    for (std::size_t i = 0; i < taille; ++i) {
        octets[position + i] = static_cast<char>((valeur >> (8U * i)) & 0xFFU);
    }
}

inline std::string programme_pe(const ChampsPe& champs = {}, std::size_t taille = 1024)
{
    std::string octets(taille, '\0');
    for (std::size_t i = 0x40; i < octets.size(); ++i) {
        octets[i] = static_cast<char>((i * 7919U + 13U) % 251U);
    }
    octets[0] = 'M';
    octets[1] = 'Z';
    poser(octets, 0x3C, champs.debut_pe, 4);
    const std::size_t pe = champs.debut_pe;
    if (pe + 4 + 20 + 2 <= octets.size()) {
        octets.replace(pe, 4, std::string("PE\0\0", 4));
        poser(octets, pe + 4, champs.machine, 2);
        poser(octets, pe + 6, 0, 2); // no section
        poser(octets, pe + 4 + 16, champs.taille_optionnelle, 2);
        poser(octets, pe + 4 + 18, champs.caracteristiques, 2);
        poser(octets, pe + 4 + 20, champs.magique, 2);
    }
    return octets;
}

} // namespace quillmoor::essais
