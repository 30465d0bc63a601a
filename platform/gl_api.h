// OpenGL for the whole program. The GL 1.1 calls come straight from the system's library; the
// later ones go through pointers resolved for the current context by its own platform (EGL or
// GLX), so that they reach the driver that made the context and every tracer in between.
// Include this instead of <GL/gl.h>; the names stay the GL names.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

namespace velmora::platform::gl {

// The looked-up entry points; null where the context has neither the core nor the ARB name.
struct EntryPoints {
    PFNGLGENBUFFERSPROC genBuffers = nullptr;
    PFNGLDELETEBUFFERSPROC deleteBuffers = nullptr;
    PFNGLBINDBUFFERPROC bindBuffer = nullptr;
    PFNGLBUFFERDATAPROC bufferData = nullptr;
    PFNGLGENQUERIESPROC genQueries = nullptr;
    PFNGLDELETEQUERIESPROC deleteQueries = nullptr;
    PFNGLISQUERYPROC isQuery = nullptr;
    PFNGLBEGINQUERYPROC beginQuery = nullptr;
    PFNGLENDQUERYPROC endQuery = nullptr;
    PFNGLGETQUERYIVPROC getQueryiv = nullptr;
    PFNGLGETQUERYOBJECTUIVPROC getQueryObjectuiv = nullptr;
    PFNGLACTIVETEXTUREPROC activeTexture = nullptr;
    PFNGLCLIENTACTIVETEXTUREARBPROC clientActiveTexture = nullptr;
    PFNGLMULTITEXCOORD2FARBPROC multiTexCoord2f = nullptr;
    PFNGLGENERATEMIPMAPPROC generateMipmap = nullptr;
};
extern EntryPoints gEntry;

// What the current context offers the renderer; version is 10 * major + minor, 0 when the
// version could not be read (no usable context: nothing else is offered then).
struct Features {
    int version = 0;
    bool vertexBuffers = false;     // buffer objects: core 1.5 or GL_ARB_vertex_buffer_object
    bool occlusionQueries = false;  // samples-passed queries: core 1.5 or GL_ARB_occlusion_query
    bool multitexture = false;      // core 1.3 or GL_ARB_multitexture
    bool npotTextures = false;      // textures of any size: core 2.0 or GL_ARB_texture_non_power_of_two
    bool pipelineStatistics = false;  // shader-invocation counts: core 4.6 or GL_ARB_pipeline_statistics_query
    bool anisotropicFiltering = false;  // core 4.6, GL_ARB_ or GL_EXT_texture_filter_anisotropic
};

using ProcResolver = void* (*)(const char* name);

// Reads the version and extensions of the current context and resolves the entry points with
// resolve (SDL_GL_GetProcAddress, glXGetProcAddressARB): for each feature the names of what
// was found, the core ones from the core version on, else the ARB ones, so the calls are
// exactly what the probe saw. A feature counts only when all of its entry points resolved.
Features loadEntryPoints(ProcResolver resolve);

// The same for a given version number and extension list (tests give both).
Features chooseEntryPoints(int version, const char* extensions, ProcResolver resolve);

// Whether the space-separated extension list names the extension (whole words only).
bool extensionListed(const char* list, const char* name);

// 10 * major + minor of a GL_VERSION text ("4.5 (Compatibility Profile) Mesa 22.3.6" -> 45);
// 0 for none or an unreadable one.
int versionNumber(const char* text);

}  // namespace velmora::platform::gl

#define glGenBuffers ::velmora::platform::gl::gEntry.genBuffers
#define glDeleteBuffers ::velmora::platform::gl::gEntry.deleteBuffers
#define glBindBuffer ::velmora::platform::gl::gEntry.bindBuffer
#define glBufferData ::velmora::platform::gl::gEntry.bufferData
#define glGenQueries ::velmora::platform::gl::gEntry.genQueries
#define glDeleteQueries ::velmora::platform::gl::gEntry.deleteQueries
#define glIsQuery ::velmora::platform::gl::gEntry.isQuery
#define glBeginQuery ::velmora::platform::gl::gEntry.beginQuery
#define glEndQuery ::velmora::platform::gl::gEntry.endQuery
#define glGetQueryiv ::velmora::platform::gl::gEntry.getQueryiv
#define glGetQueryObjectuiv ::velmora::platform::gl::gEntry.getQueryObjectuiv
#define glActiveTexture ::velmora::platform::gl::gEntry.activeTexture
#define glClientActiveTexture ::velmora::platform::gl::gEntry.clientActiveTexture
#define glMultiTexCoord2f ::velmora::platform::gl::gEntry.multiTexCoord2f
#define glGenerateMipmap ::velmora::platform::gl::gEntry.generateMipmap
