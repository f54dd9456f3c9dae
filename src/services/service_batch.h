// The batch over a folder: each file run through a service, the result written beside it in a subfolder
// named after the service, in the file's own encoding.
#pragma once

#include "services/service_settings.h"

#include <set>
#include <string>

namespace kc::services {

// A file name made from a title a service returned: path separators, "..", control characters and the
// characters file systems refuse become "_", spaces and dots at the ends go, at most 200 bytes once on disk;
// an empty name becomes "未命名". The name can never lead outside its folder.
std::string SafeFileName(std::string_view title);

struct BatchFileResult {
    bool written = false;
    std::string outputPath; // internal text, set when written
    std::string title; // as the service left it
    std::string body;
    std::string lastAnswer; // the service's answer when it failed
};

// Runs the service on one file (internal text path): the title is the file's name without folder and
// extension, the body its text (encoding detected). On success the body is written to
// folder/<service folder>/<safe title>.<extension> in the file's encoding.
// written, when given, holds the outputs the batch has written so far: a title that names one of them
// again (keyword services often give several files the same words) gets " (2)", " (3)", ... instead of
// overwriting it, and the new output is added.
BatchFileResult ProcessBatchFile(const std::string& path, TextService service, const ServiceCredentials& credentials,
    std::set<std::string>* written = nullptr);

} // namespace kc::services
