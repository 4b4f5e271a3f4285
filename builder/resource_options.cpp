// See resource_options.h.
#include "builder/resource_options.h"

#include <vector>

#include "builder/bytes.h"
#include "builder/dialog_template.h"
#include "builder/manifest.h"
#include "builder/version_info.h"
#include "builder/wide_text.h"
#include "platform/resource_layout.h"

namespace builder {

namespace {

// Rewrites every language of the dialog `name`; answers whether there was one.
template <typename Change>
bool editDialog(ResourceTable& table, const char* name, Change change) {
    // Copied out first because setWithLanguage changes the table that this loop walks.
    std::vector<Resource> copies;
    for (const Resource& resource : table.resources())
        if (resource.type == ResourceId(RT_DIALOG_TYPE) && resource.name == ResourceId(name))
            copies.push_back(resource);
    for (const Resource& resource : copies) {
        DialogTemplate dialog = DialogTemplate::parse(resource.data);
        change(dialog);
        table.setWithLanguage(resource.type, resource.name, resource.language, dialog.build());
    }
    // Tells whether the dialog was found, not whether its bytes changed.
    return !copies.empty();
}

void applyTexts(ResourceTable& table, const BuildOptions& options) {
    if (options.title) {
        const std::u16string title = utf16FromUtf8(*options.title);
        for (const char* name : {CONFIRMATION_DIALOG, DESTINATION_DIALOG, PROGRESS_DIALOG,
                                 PASSWORD_DIALOG, LICENSE_DIALOG, OVERWRITE_DIALOG})
            editDialog(table, name, [&](DialogTemplate& dialog) { dialog.title = title; });
    }
    if (options.prompt) {
        const std::u16string prompt = utf16FromUtf8(*options.prompt);
        bool found = editDialog(table, CONFIRMATION_DIALOG, [&](DialogTemplate& dialog) {
            try {
                replaceQuestion(dialog, prompt);
            } catch (const FormatError& error) {
                throw FormatError(std::string("--prompt: ") + error.what());
            }
        });
        if (!found)
            throw FormatError("--prompt: the stub has no CONFIRMATION dialog to ask the question");
    }
}

void applyManifest(ResourceTable& table, const BuildOptions& options) {
    if (!options.admin) return;
    // Holds copies, not the table's own pointers, since the rewriting below modifies the table.
    // Each language of the manifest is rewritten under its own language, so none keeps the old
    // level.
    std::vector<Resource> manifests;
    for (const Resource* resource : table.ofType(RT_MANIFEST_TYPE))
        if (resource->name == ResourceId(MANIFEST_ID)) manifests.push_back(*resource);
    if (manifests.empty())
        throw FormatError("--admin: the stub has no application manifest to ask for it");
    for (const Resource& manifest : manifests) {
        try {
            table.setWithLanguage(manifest.type, manifest.name, manifest.language,
                                  withExecutionLevel(manifest.data, MANIFEST_LEVEL_ADMINISTRATOR));
        } catch (const FormatError& error) {
            throw FormatError(std::string("--admin: ") + error.what());
        }
    }
}

}  // namespace

// The steps edit the table directly and in turn. If the manifest step throws, new texts and
// version information are already in the table; nothing is rolled back.
void applyResourceOptions(ResourceTable& table, const BuildOptions& options) {
    applyTexts(table, options);
    if (options.version.any()) {
        // The stub's own version information, if it has one, describes the stub, not this
        // archive: all of it goes.
        table.removeType(RT_VERSION_TYPE);
        // With the whole type removed first, this is the only version resource left, even if the
        // stub had one in another language.
        table.setWithLanguage(RT_VERSION_TYPE, VERSION_INFO_ID, VERSION_INFO_LANGUAGE,
                              versionInfoResource(options.version));
    }
    applyManifest(table, options);
}

}  // namespace builder
