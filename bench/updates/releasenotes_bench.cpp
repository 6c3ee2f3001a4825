// bench_release_notes: how long the release notes' inline Markdown takes to convert, for plain text
// and for notes full of markers that never close, at growing sizes. Linear time shows as a time per
// kilobyte that stays flat as the size grows, and the same for every shape.
//
// Openers that never close once made each marker search the rest of the text: 320 kB of "*a " took
// 38 s that way, against 0.02 s for plain text of that size. The last line compares the slowest
// shape's time per kilobyte at the largest size with plain text's; a figure far above a few times
// plain text means a shape went back to searching ahead. Exits 1 when a conversion loses text.
#include "benchtiming.h"
#include "updates/inlinemarkdown.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

using namespace parlendo;

int main()
{
    const char *shapes[] = {"plain text ", "*a ", "_a ", "**a ", "__a ", "`", "[a", "[a](", "a *"};
    const int sizesKb[] = {20, 80, 320};
    std::printf("# release notes to rich text, best of %d runs; load %s\n", bench::kRuns,
                qPrintable(bench::loadAverage()));
    std::printf("%-14s %8s %12s %12s\n", "shape", "size kB", "ms", "us per kB");
    double plainPerKb = 0;
    double slowestPerKb = 0;
    const char *slowestShape = shapes[0];
    for (const char *shape : shapes) {
        for (int kb : sizesKb) {
            QString notes;
            while (notes.size() < kb * 1024)
                notes += QLatin1String(shape);
            qsizetype shortest = notes.size();
            const double seconds = bench::bestSeconds(
                [&] { shortest = std::min(shortest, inlineMarkdownToHtml(notes).size()); });
            const double perKb = seconds * 1e6 / kb;
            std::printf("%-14s %8d %12.2f %12.1f\n", shape, kb, seconds * 1e3, perKb);
            // Markup only adds to the text and escapes never halve it: anything shorter lost text.
            if (shortest < notes.size() / 2) {
                std::fprintf(stderr, "bench_release_notes: \"%s\" at %d kB converted to %lld characters of %lld\n",
                             shape, kb, static_cast<long long>(shortest), static_cast<long long>(notes.size()));
                return 1;
            }
            if (kb != sizesKb[std::size(sizesKb) - 1])
                continue;
            if (shape == shapes[0])
                plainPerKb = perKb;
            else if (perKb > slowestPerKb) {
                slowestPerKb = perKb;
                slowestShape = shape;
            }
        }
    }
    std::printf("# slowest shape at %d kB: \"%s\", %.1f times plain text per kB\n", sizesKb[std::size(sizesKb) - 1],
                slowestShape, plainPerKb > 0 ? slowestPerKb / plainPerKb : 0.0);
    return 0;
}
