// The pooled page of a benchmark set as a real browser lays it out: within
// each plot no two labels overlap and none leaves its plot, with a few
// entries and with many long-named ones; and the same of every figure of
// figures/, with groups of long names. Needs Chromium;
// SSEVAL_SKIP_BROWSER=1 skips it on a machine without one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "BatchSupport.h"
#include "ProcessSupport.h"
#include "TestSupport.h"
#include "batch/BatchCommand.h"

using namespace testing_support;

namespace {

// Measures every label of every plot once the page is laid out, and leaves
// the verdict in the page: "plots N labels M overlaps K outside L", then the
// first faults found.
const char* kLayoutCheck = R"(<script>
window.addEventListener('load', () => {
  const svgs = Array.from(document.querySelectorAll('svg'));
  let labels = 0, overlaps = 0, outside = 0;
  const faults = [];
  for (const svg of svgs) {
    const frame = svg.getBoundingClientRect();
    const boxes = Array.from(svg.querySelectorAll('text'))
      .filter(t => t.textContent.trim() !== '')
      .map(t => ({ text: t.textContent, r: t.getBoundingClientRect() }));
    labels += boxes.length;
    for (const b of boxes) {
      if (b.r.left < frame.left - 0.5 || b.r.right > frame.right + 0.5 || b.r.top < frame.top - 0.5 ||
          b.r.bottom > frame.bottom + 0.5) {
        ++outside;
        faults.push('outside: ' + b.text);
      }
    }
    for (let i = 0; i < boxes.length; ++i)
      for (let k = i + 1; k < boxes.length; ++k) {
        const a = boxes[i].r, b = boxes[k].r;
        const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
        const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
        if (w > 0.5 && h > 0.5) {
          ++overlaps;
          faults.push('overlap: ' + boxes[i].text + ' / ' + boxes[k].text);
        }
      }
  }
  const out = document.createElement('pre');
  out.id = 'layout-check';
  out.textContent = 'plots ' + svgs.length + ' labels ' + labels + ' overlaps ' + overlaps + ' outside ' + outside +
    '\n' + faults.slice(0, 20).join('\n') + '\nend-of-check';
  document.body.appendChild(out);
});
</script>)";

// Opens the page tmp/name in headless Chromium and gives the layout
// check's verdict.
void layoutOf(const std::string& chromium, const TempDir& tmp, const std::string& name, std::string& report)
{
    // --dump-dom prints the page's DOM as it stands after loading, scripts included, and that
    // output becomes dom.html. timeout ends a browser that hangs after 180 seconds with a non-zero
    // status, which fails the check below. The profile lies in the test's own folder, so no
    // settings of the user's browser come in, and the fixed window size keeps the layout
    // comparable between runs.
    const std::vector<std::string> argv = {"timeout",
                                           "180",
                                           chromium,
                                           "--headless",
                                           "--no-sandbox",
                                           "--disable-gpu",
                                           "--no-first-run",
                                           "--disable-background-networking",
                                           "--disable-component-update",
                                           "--disable-sync",
                                           "--window-size=1280,1000",
                                           "--user-data-dir=" + tmp.path("profile"),
                                           "--dump-dom",
                                           "file://" + tmp.path(name)};
    // A failed ASSERT returns only from this function, which therefore has to be void and hands
    // its result back through report. Callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as
    // well.
    ASSERT_EQ(finishProgram(startProgram(argv, tmp.path("dom.html"), tmp.path("chromium.err"))), 0)
        << readText(tmp.path("chromium.err"));
    const std::string dom = readText(tmp.path("dom.html"));
    // This tag exists only once the script has run: the script's own source, also in the dump,
    // sets the id without spelling out the tag.
    const std::size_t verdict = dom.find("<pre id=\"layout-check\">");
    ASSERT_NE(verdict, std::string::npos) << "the check did not run";
    // 23 is the length of the opening tag searched for above. The end mark is looked for from the
    // verdict on, because the script's source holds the same word earlier in the page.
    report = dom.substr(verdict + 23, dom.find("end-of-check", verdict) - verdict - 23);
}

} // namespace

// Runs a batch, adds the measuring script to its index.html and reads the counts back from the
// browser's dump, once for a small set and once for a large one.
TEST(BatchBrowser, PooledPlotsKeepTheirLabelsApartInARealBrowser)
{
    // Only the value 1 skips. Without it a missing browser fails the test, so the check cannot
    // drop out unnoticed.
    const char* skip = std::getenv("SSEVAL_SKIP_BROWSER");
    if (skip && std::string(skip) == "1")
        GTEST_SKIP() << "SSEVAL_SKIP_BROWSER=1: the browser test is skipped";
    // The search goes folder by folder, so a google-chrome in an earlier PATH folder is taken
    // before a chromium in a later one.
    const std::string chromium = findOnPath({"chromium", "chromium-browser", "google-chrome"});
    ASSERT_FALSE(chromium.empty()) << "Chromium cannot be started: none on the PATH (Debian's package chromium); "
                                      "set SSEVAL_SKIP_BROWSER=1 to skip this test";

    for (int copies : {0, 60}) {
        // A new folder in each round keeps the first round's output and browser profile out of the
        // second.
        const TempDir tmp;
        // This entry points at a structure that is not there, which is why the batch is expected
        // to return 1 below and still write its page.
        std::string rows = "broken,missing/none,Empty,Empty,no\n";
        // Odd numbers use the 3mht files and even ones the 3hsy files, so the long-named entries
        // alternate between the two examples.
        for (int i = 0; i < copies; ++i)
            rows += "a-rather-long-entry-name-for-a-map-at-6A-number-" + std::to_string(i)
                    + (i % 2 ? ",3mht/3mht,3mht/helix1,3mht/sticks,no\n" : ",3hsy/3hsy,3hsy/helix1,3hsy/sticks,yes\n");
        const std::string manifest = writeExampleSet(tmp, rows);
        std::ostringstream out, err;
        ASSERT_EQ(sseval::runBatchCommand({"sseval-batch", "--outdir", tmp.path("out"), manifest}, out, err, false), 1)
            << err.str();

        // The page with the check added before its end.
        std::string page = readText(tmp.path("out/index.html"));
        // The last </body> is the page's own end, even if the same text occurs earlier in it.
        const std::size_t end = page.rfind("</body>");
        ASSERT_NE(end, std::string::npos);
        page.insert(end, kLayoutCheck);
        // The temporary stream is flushed and closed at the end of this statement, before the
        // browser opens the file.
        std::ofstream(tmp.path("checked.html"), std::ios::binary) << page;

        std::string report;
        ASSERT_NO_FATAL_FAILURE(layoutOf(chromium, tmp, "checked.html", report));
        // With map figures of the helices: the three rates' bars, the three
        // histograms and the helices' precision-recall.
        EXPECT_NE(report.find("plots 7 "), std::string::npos) << report;
        // The report is printed on failure and names up to 20 of the labels at fault.
        EXPECT_NE(report.find(" overlaps 0 outside 0\n"), std::string::npos) << copies << " copies:\n" << report;
    }
}

// Runs one grouped and compared batch, puts all its SVG figures on a single page and measures them
// with the same script.
TEST(BatchBrowser, FiguresKeepTheirLabelsApartInARealBrowser)
{
    const char* skip = std::getenv("SSEVAL_SKIP_BROWSER");
    if (skip && std::string(skip) == "1")
        GTEST_SKIP() << "SSEVAL_SKIP_BROWSER=1: the browser test is skipped";
    const std::string chromium = findOnPath({"chromium", "chromium-browser", "google-chrome"});
    ASSERT_FALSE(chromium.empty()) << "Chromium cannot be started: none on the PATH (Debian's package chromium); "
                                      "set SSEVAL_SKIP_BROWSER=1 to skip this test";
    const TempDir tmp;
    // Called for the example files it puts into tmp. The manifest it returns is not used, as
    // groups.csv below takes its place.
    writeExampleSet(tmp);
    std::string rows = "name,structure,helices,sticks,map_metrics,detector,resolution\n";
    const char* detectors[] = {"a-detector-with-a-rather-long-name", "another-detector-named-at-length"};
    // i / 2 % 2 changes the detector every two entries and i < 4 splits the resolutions: entries 0
    // and 1 have the first detector at 5.5, 2 and 3 the second at 5.5, 4 and 5 the first at 9, 6
    // and 7 the second at 9. Each combination thus gets one entry of each example.
    for (int i = 0; i < 8; ++i)
        rows += "e" + std::to_string(i) + (i % 2 ? ",3mht/3mht,3mht/helix1,3mht/sticks,no," : ",3hsy/3hsy,3hsy/helix1,3hsy/sticks,yes,")
                + detectors[i / 2 % 2] + "," + (i < 4 ? "5.5" : "9") + "\n";
    writeText(tmp.path("groups.csv"), rows);
    std::ostringstream out, err;
    // The bands 0-6 and 6-12 separate the resolutions 5.5 and 9, and --compare takes the same two
    // long names that the detector column holds.
    ASSERT_EQ(sseval::runBatchCommand({"sseval-batch", "--group-by", "detector,resolution", "--bands", "0-6,6-12",
                                       "--compare", std::string("detector=") + detectors[0] + "," + detectors[1],
                                       "--outdir", tmp.path("out"), tmp.path("groups.csv")},
                                      out, err, false),
              0)
        << err.str();
    // Every figure inline on one page, with the check.
    std::string page = "<!DOCTYPE html><html><body>\n";
    int figures = 0;
    // The order of the files is unspecified, which does no harm because labels are compared only
    // within their own plot.
    for (const auto& file : std::filesystem::directory_iterator(tmp.path("out/figures"))) {
        if (file.path().extension() != ".svg")
            continue;
        // Whatever stands before the <svg tag, such as an XML declaration, is left out, as it has
        // no place inside an HTML body. A file without the tag makes substr throw, which fails the
        // test.
        const std::string svg = readText(file.path().string());
        page += "<div>" + svg.substr(svg.find("<svg")) + "</div>\n";
        ++figures;
    }
    // Without this lower bound an empty figures folder would pass, with 0 plots, 0 overlaps and 0
    // labels outside.
    ASSERT_GE(figures, 7);
    page += std::string(kLayoutCheck) + "</body></html>\n";
    std::ofstream(tmp.path("figures.html"), std::ios::binary) << page;
    std::string report;
    ASSERT_NO_FATAL_FAILURE(layoutOf(chromium, tmp, "figures.html", report));
    // The browser must find as many plots as files were added, so a figure lost in parsing is
    // noticed. The space after the number keeps 7 from matching 70.
    EXPECT_NE(report.find("plots " + std::to_string(figures) + " "), std::string::npos) << report;
    EXPECT_NE(report.find(" overlaps 0 outside 0\n"), std::string::npos) << report;
}
