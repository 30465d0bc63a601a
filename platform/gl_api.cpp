// Entry points of the current GL context, looked up by the name its version or extensions offer.
#include "platform/gl_api.h"

#include <cstring>
#include <string>

namespace velmora::platform::gl {

// Fills one shared table of GL function pointers, which the gl* macros call through, and reports
// which features the context can use. The path runs from the context's version and extension
// strings through a version number and whole-word list checks to a lookup per feature, tried under
// core names first and ARB names second. The context has to be current before loading, and loading
// again replaces the whole table.
EntryPoints gEntry;

namespace {

// Looks every name up with the suffix ("" for core, "ARB"); false when any is missing.
template <typename... Pointers>
bool resolveAll(ProcResolver resolve, const char* suffix, std::pair<Pointers*, const char*>... entries)
{
    bool all = true;
    (
        [&] {
            const std::string name = std::string(entries.second) + suffix;
            *entries.first = reinterpret_cast<Pointers>(resolve(name.c_str()));
            // The lookup comes before this test, so a missing name does not stop the later ones:
            // every pointer is overwritten, and none keeps a value from an earlier attempt.
            all = all && *entries.first != nullptr;
        }(),
        ...);
    return all;
}

template <typename... Pointers>
void clearAll(std::pair<Pointers*, const char*>... entries)
{
    ((*entries.first = nullptr), ...);
}

// A feature of core version `since` or of the ARB extension: resolved by the names it offers.
template <typename... Pointers>
bool loadFeature(ProcResolver resolve, int version, int since, bool arbListed,
                 std::pair<Pointers*, const char*>... entries)
{
    if (version >= since && resolveAll(resolve, "", entries...))
        return true;
    // Reached also when a new enough version failed to resolve a core name. The ARB pass rewrites
    // the full set, so core and ARB pointers never mix within a feature.
    if (arbListed && resolveAll(resolve, "ARB", entries...))
        return true;
    // A failed pass may have left some pointers set; nulling them lets callers test a single
    // pointer, as the renderer does with glActiveTexture.
    clearAll(entries...);
    return false;
}

template <typename P>
std::pair<P*, const char*> entry(P& pointer, const char* name)
{
    return {&pointer, name};
}

}  // namespace

bool extensionListed(const char* list, const char* name)
{
    // An empty name would match everywhere with length 0, and the loop below would never advance.
    if (!list || !name || !*name)
        return false;
    const std::size_t length = std::strlen(name);
    for (const char* at = list; (at = std::strstr(at, name)) != nullptr; at += length) {
        const bool startsWord = at == list || at[-1] == ' ';
        // With "GL_EXT_texture" sought in "GL_EXT_texture3D GL_EXT_texture", the first hit is
        // followed by '3' and rejected; the search resumes behind it and accepts the second.
        const bool endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

int versionNumber(const char* text)
{
    // The tests run left to right and stop at the terminator, so a text as short as "4" is not
    // read past its end.
    if (!text || text[0] < '1' || text[0] > '9' || text[1] != '.' || text[2] < '0' || text[2] > '9')
        return 0;
    return (text[0] - '0') * 10 + (text[2] - '0');
}

Features loadEntryPoints(ProcResolver resolve)
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return chooseEntryPoints(versionNumber(version), extensions, resolve);
}

Features chooseEntryPoints(int version, const char* extensions, ProcResolver resolve)
{
    // Cleared before the early return, so an unreadable version leaves no pointers of a previous
    // context behind.
    gEntry = {};
    Features features;
    features.version = version;
    if (features.version == 0 || !resolve)
        return features;
    const int v = features.version;
    EntryPoints& e = gEntry;
    features.vertexBuffers =
        loadFeature(resolve, v, 15, extensionListed(extensions, "GL_ARB_vertex_buffer_object"),
                    entry(e.genBuffers, "glGenBuffers"), entry(e.deleteBuffers, "glDeleteBuffers"),
                    entry(e.bindBuffer, "glBindBuffer"), entry(e.bufferData, "glBufferData"));
    features.occlusionQueries =
        loadFeature(resolve, v, 15, extensionListed(extensions, "GL_ARB_occlusion_query"),
                    entry(e.genQueries, "glGenQueries"), entry(e.deleteQueries, "glDeleteQueries"),
                    entry(e.isQuery, "glIsQuery"), entry(e.beginQuery, "glBeginQuery"),
                    entry(e.endQuery, "glEndQuery"), entry(e.getQueryiv, "glGetQueryiv"),
                    entry(e.getQueryObjectuiv, "glGetQueryObjectuiv"));
    features.multitexture =
        loadFeature(resolve, v, 13, extensionListed(extensions, "GL_ARB_multitexture"),
                    entry(e.activeTexture, "glActiveTexture"),
                    entry(e.clientActiveTexture, "glClientActiveTexture"),
                    entry(e.multiTexCoord2f, "glMultiTexCoord2f"));
    // Mipmap generation has no ARB name of its own: core 3.0 or GL_ARB_framebuffer_object.
    if (v >= 30 || extensionListed(extensions, "GL_ARB_framebuffer_object"))
        resolveAll(resolve, "", entry(e.generateMipmap, "glGenerateMipmap"));
    // The statistics queries use the query entry points.
    features.pipelineStatistics =
        features.occlusionQueries && (v >= 46 || extensionListed(extensions, "GL_ARB_pipeline_statistics_query"));
    // No entry points belong to this feature or the next, so version or extension list alone
    // decides.
    features.npotTextures = v >= 20 || extensionListed(extensions, "GL_ARB_texture_non_power_of_two");
    features.anisotropicFiltering = v >= 46 || extensionListed(extensions, "GL_ARB_texture_filter_anisotropic") ||
                                    extensionListed(extensions, "GL_EXT_texture_filter_anisotropic");
    return features;
}

}  // namespace velmora::platform::gl
