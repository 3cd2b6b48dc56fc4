#pragma once

// What corpusread and corpuslibread share: the lines they read and print.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// What one reader gave for one file.
struct CorpusPicture
{
    const char *status = "bad"; // ok, err (read, with errors reported), bad or oom
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb; // width x height x 3 when read
    bool read() const { return !rgb.empty(); }
};

// Reads lines "DAMAGED INTACT" (the same path twice for a legal file) from standard input
// and prints for each "STATUS LOST WIDTHxHEIGHT MS HASH DAMAGED": LOST the pixels unlike the
// intact file's (every one of them when refused or of another size), MS the read's time,
// HASH one of the pixels (FNV-1a, 0 when refused). The intact files are read once each.
inline int readPairs(const std::function<CorpusPicture(const std::string &)> &read)
{
    std::map<std::string, CorpusPicture> intact;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string damagedPath, intactPath;
        if (!(in >> damagedPath >> intactPath))
            continue;
        auto ref = intact.find(intactPath);
        if (ref == intact.end())
            ref = intact.emplace(intactPath, read(intactPath)).first;
        const auto start = std::chrono::steady_clock::now();
        const CorpusPicture p = read(damagedPath);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const CorpusPicture &want = ref->second;
        size_t lost = size_t(want.width) * want.height;
        if (p.read() && want.read() && p.width == want.width && p.height == want.height) {
            lost = 0;
            for (size_t i = 0; i < p.rgb.size(); i += 3)
                lost += std::memcmp(p.rgb.data() + i, want.rgb.data() + i, 3) != 0;
        }
        uint64_t hash = 0;
        if (p.read()) {
            hash = 1469598103934665603ull;
            for (const uint8_t v : p.rgb)
                hash = (hash ^ v) * 1099511628211ull;
        }
        std::printf("%s %zu %ux%u %.1f %016llx %s\n", p.status, lost, p.width, p.height, ms,
                    static_cast<unsigned long long>(hash), damagedPath.c_str());
        std::fflush(stdout);
    }
    return 0;
}
