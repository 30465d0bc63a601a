// Drawing of the particle batches from the shared vertex array.
#include "platform/gl_api.h"

#include "effects/particle_system.h"

namespace velmora::effects {

void drawParticles(ParticleSystem& system)
{
    glDisable(GL_FOG);

    // OpenGL stores the matrix by columns, so elements 0, 4, 8 and 1, 5, 9 are its first two rows:
    // the screen's right and up in world space. The next tick builds its quads from them, one draw
    // behind the camera.
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    system.billboardRight = {m[0], m[4], m[8]};
    system.billboardUp = {m[1], m[5], m[9]};
    system.viewNormal = math::normalizeSafe(math::cross(system.billboardUp, system.billboardRight));

    const ParticleVertex* base = system.vertices.data();
    glVertexPointer(3, GL_FLOAT, sizeof(ParticleVertex), base->position);
    glColorPointer(4, GL_FLOAT, sizeof(ParticleVertex), base->colour);
    glTexCoordPointer(2, GL_FLOAT, sizeof(ParticleVertex), base->texCoord);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDepthMask(GL_FALSE);
    glEnable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);

    // Bursts of one batch wrote their quads back to back, so a single call from the first burst's
    // vertex covers them all, with that burst's blend factors for the whole batch.
    for (const ParticleBatch& batch : system.batches) {
        if (batch.vertexCount <= 0 || batch.bursts.empty())
            continue;
        const ParticleBurst& first = batch.bursts.front();
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, batch.texture);
        glBlendFunc(static_cast<GLenum>(first.blendSource), static_cast<GLenum>(first.blendDest));
        glDrawArrays(GL_QUADS, first.firstVertex, batch.vertexCount);
    }

    // Depth writes must come back on, since glClear leaves the depth buffer untouched while they
    // are masked.
    glDepthMask(GL_TRUE);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_BLEND);
}

}  // namespace velmora::effects
