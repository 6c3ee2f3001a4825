// bench_release_notes: how long the release notes' inline Markdown takes to convert, for plain text
// and for notes full of markers that never close, at growing sizes. Linear time shows as a time per
// kilobyte that stays flat as the size grows, and the same for every shape.
#include "benchtiming.h"
#include "updates/inlinemarkdown.h"

#include <cstdio>

using namespace parlendo;

int main()
{
    const char *shapes[] = {"plain text ", "*a ", "_a ", "**a ", "`", "[a", "[a](", "a *"};
    const int sizesKb[] = {20, 80, 320};
    std::printf("# release notes to rich text, best of %d runs; load %s\n", bench::kRuns,
                qPrintable(bench::loadAverage()));
    std::printf("%-14s %8s %12s %12s\n", "shape", "size kB", "ms", "us per kB");
    for (const char *shape : shapes) {
        for (int kb : sizesKb) {
            QString notes;
            while (notes.size() < kb * 1024)
                notes += QLatin1String(shape);
            qsizetype sink = 0;
            const double seconds = bench::bestSeconds([&] { sink += inlineMarkdownToHtml(notes).size(); });
            std::printf("%-14s %8d %12.2f %12.1f\n", shape, kb, seconds * 1e3, seconds * 1e6 / kb);
            if (sink < 0)
                return 1;
        }
    }
    return 0;
}
