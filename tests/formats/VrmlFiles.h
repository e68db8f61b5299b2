// Small VRML scenes for the reader tests: parsed from text, converted into a fresh model, or
// written to a temporary folder for the file road (Inline, readVrmlFile).
#pragma once
#include "formats/vrml/SpTvrmlSCENE.h"
#include "foundation/TranslatorOptions.h"
#include "modeldb/SpTdbMODEL.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qvxtest {

struct ParsedVrml {
    explicit ParsedVrml(const std::string& text, const std::u16string& name = u"scene.wrl")
        : in(text), scene(name, &in)
    {
        ok = scene.parse();
    }
    std::istringstream in;
    SpTvrmlSCENE scene;
    bool ok = false;
    LogToString log;
};

// The scene converted into its own model; the options put back afterwards.
struct ConvertedVrml {
    explicit ConvertedVrml(const std::string& text, bool alwaysAssembly = false) : parsed(text)
    {
        saved = translatorOptions;
        translatorOptions.vrmlAssemblyOnImport = alwaysAssembly;
        if (parsed.ok) list.reset(convertVrmlScene(&model, parsed.scene));
        for (auto* n = list ? list->head : nullptr; n; n = n->next == list->head ? nullptr : n->next)
            top.push_back(n->value);
    }
    ~ConvertedVrml() { translatorOptions = saved; }
    SpTdbMODEL model;
    ParsedVrml parsed;
    std::unique_ptr<SpTrefLIST<SpTdbTOPent>> list;
    std::vector<SpTdbTOPent*> top;
    TranslatorOptions saved;
};

// A fresh folder under the test's temporary directory, removed afterwards.
struct VrmlFolder {
    explicit VrmlFolder(const std::string& name)
        : path(std::filesystem::path(testing::TempDir()) / ("qvx_vrml_" + name))
    {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~VrmlFolder() { std::filesystem::remove_all(path); }
    std::string write(const std::string& file, const std::string& text) const
    {
        const auto p = path / file;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    std::filesystem::path path;
};

} // namespace qvxtest
