#pragma once

#include <string>

namespace zs {

/// The figures of a run summary as metrics for node_exporter's textfile collector
/// (ZEITSYNC_TEXTFILE): gauges named zeitsync_*, each with its HELP and TYPE line.
class MetricsTextfile {
  public:
    /// The metrics of the summary document `summaryJson`. When the document knows no
    /// successful run, the last success is taken from `previousText`, the file's text before
    /// this run (0 when that names none either). Raises Exception for a document that is no
    /// summary.
    static std::string Text(const std::string& summaryJson, const std::string& previousText);

    /// Replaces the file at `path` with the metrics of `summaryJson` in one step (temporary
    /// file in the same directory, then rename), readable by every account, since the
    /// collector runs under an account of its own. Raises Exception naming the file and why.
    static void Write(const std::string& path, const std::string& summaryJson);
};

}  // namespace zs
