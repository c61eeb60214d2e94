// The zip wrapper's reading side on any bytes: list, locate and read every entry; failures are
// ZipExceptions, never crashes, and no read goes past the bounds.
#include "platform/zip/ZipException.h"
#include "platform/zip/ZipFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// Each input is written to a temporary file, because the zip wrapper opens archives by path, and
// is then listed and read entry by entry. A ZipException is an accepted outcome at either level.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The process id keeps fuzzers running side by side from overwriting each other's file.
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("vistrel-zip-fuzz-" + std::to_string(::getpid()) + ".zip"))
            .string();
    {
        // Truncating drops the tail of a longer earlier input, and the enclosing block closes the
        // stream so all bytes are written before the archive is opened.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        vtl::ZipFile zip(path, vtl::ZipFileMode::Unzip);
        const std::vector<vtl::FileInZipInfo> infos = zip.listFileInZipInfos();
        for (const vtl::FileInZipInfo& info : infos) {
            // A failure in one entry does not stop the ones after it.
            try {
                if (!zip.locateFileInZip(info.name())) continue;
                auto stream = zip.readCurrentFileInZip();
                std::size_t total = 0;
                // At most 64 requests of 65536 bytes, 4 MiB per entry, so a small input that
                // expands hugely cannot stall the run.
                for (int piece = 0; piece < 64; ++piece) {
                    const std::vector<std::uint8_t> bytes = stream->readDataOfLength(1 << 16);
                    if (bytes.empty()) break;
                    total += bytes.size();
                }
                (void)total;
                stream->finishedReading();
            } catch (const vtl::ZipException&) {
            }
        }
        zip.close();
    } catch (const vtl::ZipException&) {
    }
    return 0;
}
