// The shell's in-process work, measured with Google Benchmark: unpacking a bundle
// (against libarchive reading the same archive and doing nothing else), checking
// its signature, rewriting a large page, writing the journal.
//
//   quillmoor-mesures --generer FICHIER [MIO]   writes the bundle (default 64 MiB)
//   QUILLMOOR_MESURES_PAQUET=FICHIER quillmoor-mesures [--benchmark_...]
//       the bundle and FICHIER.minisig (from minisign -S) are read from there;
//       QUILLMOOR_MESURES_CLE is the .pub file that signed it.

#include "generateur.hpp"

#include "commun/base64.hpp"
#include "commun/diagnostic.hpp"
#include "commun/journal.hpp"
#include "commun/signature.hpp"
#include "commun/systeme.hpp"
#include "interface/empreinte.hpp"
#include "interface/paquet.hpp"
#include "interface/poignees_archive.hpp"
#include "interface/reecriture_html.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quillmoor;

// Binary mode keeps the bytes as they are on disk, which the signature check depends on. An empty
// file gives an empty string, not an error.
std::string lire(const std::string& chemin)
{
    std::ifstream f(chemin, std::ios::binary);
    if (!f) {
        throw std::runtime_error("illisible : " + chemin);
    }
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// A variable set to nothing counts as missing, so callers never get an empty path.
std::string variable(const char* nom)
{
    const char* v = std::getenv(nom);
    if (v == nullptr || *v == '\0') {
        throw std::runtime_error(fmt::format("{} manque", nom));
    }
    return v;
}

// Read on the first call and kept until the program ends, so the benchmarks share one copy and
// those that don't use the bundle run without the variable. If reading throws, the next call tries
// again.
const std::string& paquet()
{
    static const std::string octets = lire(variable("QUILLMOOR_MESURES_PAQUET"));
    return octets;
}

void deplier(benchmark::State& etat)
{
    // Fetched before the loop, so that reading the disk stays out of the measured time.
    const auto& a = paquet();
    for (auto _ : etat) {
        auto p = interface::deplier_le_paquet(std::string_view(a));
        if (!p) {
            // SkipWithError marks the run as failed but does not leave the function, hence the
            // return.
            etat.SkipWithError(p.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(p->fichiers.size());
    }
    // The rate counts compressed bytes, as in lecture_libarchive_seule, so the two figures compare
    // directly.
    etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations() * a.size()));
}

// The floor for unpacking: gunzip and tar parsing, every entry's data read, kept nowhere.
void lecture_libarchive_seule(benchmark::State& etat)
{
    const auto& a = paquet();
    // Allocated once outside the loop and reused, so the floor does not include it.
    std::vector<char> tampon(64U << 10U);
    for (auto _ : etat) {
        const interface::ArchiveLue lue(archive_read_new());
        archive_read_support_filter_gzip(lue.get());
        archive_read_support_format_tar(lue.get());
        if (archive_read_open_memory(lue.get(), a.data(), a.size()) != ARCHIVE_OK) {
            etat.SkipWithError("archive_read_open_memory");
            return;
        }
        std::uint64_t total = 0;
        archive_entry* e = nullptr;
        while (archive_read_next_header(lue.get(), &e) == ARCHIVE_OK) {
            // archive_read_data gives 0 at the end of an entry and a negative value on error; both
            // end this inner loop.
            for (la_ssize_t n; (n = archive_read_data(lue.get(), tampon.data(), tampon.size())) > 0;) {
                total += static_cast<std::uint64_t>(n);
            }
        }
        // Using the total keeps the compiler from dropping the work that produced it.
        benchmark::DoNotOptimize(total);
    }
    etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations() * a.size()));
}

void verifier(benchmark::State& etat)
{
    const auto& a = paquet();
    const auto chemin = variable("QUILLMOOR_MESURES_PAQUET");
    // The signature file is found by adding .minisig to the bundle's path. Both it and the key are
    // encoded whole to Base64 before the loop, so only the verification is timed.
    const auto signature = base64_encoder(lire(chemin + ".minisig"));
    const auto cle = base64_encoder(lire(variable("QUILLMOOR_MESURES_CLE")));
    for (auto _ : etat) {
        const auto r = verifier_la_signature(std::string_view(a), signature, cle);
        if (!r) {
            etat.SkipWithError(r.error().c_str());
            return;
        }
    }
    etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations() * a.size()));
}

void reecrire(benchmark::State& etat)
{
    // Static because Google Benchmark may call this function several times while it looks for an
    // iteration count; the 8 MiB page is built just once.
    static const std::string page = mesures::page_de_mesure(8U << 20U);
    std::size_t empreintes = 0;
    for (auto _ : etat) {
        auto r = interface::reecrire_la_page(page);
        empreintes = r.empreintes.size();
        benchmark::DoNotOptimize(r.texte.data());
    }
    // Each iteration rewrites the same page, so the count from the last one stands for the run.
    etat.counters["scripts_en_ligne"] = static_cast<double>(empreintes);
    etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations() * page.size()));
}

// The floor for rewriting: hashing the whole page once, as the inline scripts must be.
void empreinte_de_la_page(benchmark::State& etat)
{
    // Same size as in reecrire, and page_de_mesure uses a fixed seed, so both benchmarks work on
    // identical bytes.
    static const std::string page = mesures::page_de_mesure(8U << 20U);
    for (auto _ : etat) {
        benchmark::DoNotOptimize(interface::source_d_empreinte(page));
    }
    etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations() * page.size()));
}

// A folder of this run for the journal, emptied at the end.
struct DossierDuJournal {
    std::filesystem::path chemin = std::filesystem::temp_directory_path() /
                                   fmt::format("quillmoor-mesures-journal-{}", systeme::numero_du_processus());
    ~DossierDuJournal()
    {
        std::error_code ignoree;
        std::filesystem::remove_all(chemin, ignoree);
    }
};

// What a caller (the event loop among them) pays for one diagnostic line with
// the journal open: the line made safe, dated, masked and queued.
void ligne_au_journal(benchmark::State& etat)
{
    DossierDuJournal dossier;
    JournalFichier journal(fichier_du_journal(dossier.chemin));
    const auto ligne = ligne_de_diagnostic(
        "coquille", "navigation refusee (main) : https://brenvik.fr/auth/callback?code=abc.def&state=1234");
    for (auto _ : etat) {
        journal.ecrire(ligne);
        if (etat.iterations() % 1000 == 0) {
            etat.PauseTiming();
            journal.vider(); // the queue stays short: the caller's cost, not the drops
            etat.ResumeTiming();
        }
    }
}

// Lines down to the file, rotation included, through the writing thread.
void journal_jusqu_au_disque(benchmark::State& etat)
{
    DossierDuJournal dossier;
    JournalFichier journal(fichier_du_journal(dossier.chemin));
    const auto ligne = ligne_de_diagnostic("maj", "0.1.175 trouvee en arriere-plan, telechargement");
    for (auto _ : etat) {
        for (int i = 0; i < 1000; ++i) {
            journal.ecrire(ligne);
        }
        journal.vider();
    }
    etat.SetItemsProcessed(static_cast<std::int64_t>(etat.iterations() * 1000));
}

BENCHMARK(ligne_au_journal)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(journal_jusqu_au_disque)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(deplier)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(lecture_libarchive_seule)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(verifier)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(reecrire)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(empreinte_de_la_page)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

int generer(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage : quillmoor-mesures --generer FICHIER [MIO]\n";
        return 2;
    }
    // The size is in MiB: 64 << 20 is 67,108,864 bytes. Text that is not a number reads as 0,
    // which leaves the bundle with its two fixed files.
    const std::size_t mio = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 64;
    mesures::CompositionDuPaquet c;
    const auto octets = mesures::paquet_de_mesure(mio << 20U, &c);
    std::ofstream f(argv[2], std::ios::binary);
    f.write(octets.data(), static_cast<std::streamsize>(octets.size()));
    // A failed open also leaves the stream in a bad state and makes the write do nothing, so one
    // test covers both.
    if (!f.good()) {
        std::cerr << "ecriture impossible : " << argv[2] << '\n';
        return 1;
    }
    // One line the report reads: archive bytes, files, unpacked bytes, incompressible bytes.
    std::cout << fmt::format("{} {} {} {}\n", octets.size(), c.fichiers, c.octets_deplies, c.octets_incompressibles);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        // Tested before Google Benchmark sees the arguments, as it would report this option as
        // unrecognised.
        if (argc > 1 && std::strcmp(argv[1], "--generer") == 0) {
            return generer(argc, argv);
        }
        // Initialize removes the flags it knows from argv and lowers argc; whatever is left is
        // then refused.
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
            return 1;
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
