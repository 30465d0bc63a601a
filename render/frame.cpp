// The scene pass and the node pass, the emitters they find in view, and the scene made ready to draw.
#include "render/frame.h"
#include "render/frame_passes.h"

#include "render/camera.h"
#include "render/instance_draw.h"
#include "render/materials.h"
#include "render/room_scissor.h"
#include "render/view_frustum.h"
#include "render/visibility.h"

#include "core/frame_clock.h"
#include "math/frustum.h"
#include "platform/graphics_context.h"
#include "platform/input.h"
#include "scene/animated_model.h"
#include "scene/scene_objects.h"
#include "scene/vertex_store.h"

#include "platform/gl_api.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace velmora::render {

namespace {

// The emitters in view of the current pass; its room is kept from pass to pass.
std::vector<EmitterInView> gEmittersInView;

// Whether the array buffer is selected for this pass, and whether the node pass has
// already switched back to client memory for the animated models.
bool gStoreInBuffer = false;
bool gVertexBufferReleased = false;

// The address GL takes for byte `offset` of the store: the offset itself within the bound
// array buffer (made from the number, never by arithmetic on a null pointer), or the store's
// own memory.
const std::uint8_t* storeAddress(bool inBuffer, std::size_t offset)
{
    if (inBuffer)
        return reinterpret_cast<const std::uint8_t*>(offset);
    return reinterpret_cast<const std::uint8_t*>(scene::gVertexStore.vertices.data()) + offset;
}

const std::uint8_t* storeBase(std::size_t offset)
{
    return storeAddress(gStoreInBuffer, offset);
}

bool useVertexBuffer(const scene::Scene& scene)
{
    return platform::gGraphics.hasVertexBuffers && scene.vertexBuffer != 0;
}

// Whether a box lies wholly nearer to the eye than the fog starts: its farthest corner bounds
// every eye distance the fog could use (depth or radial).
bool beforeTheFog(const math::Vec3& boxMin, const math::Vec3& boxMax, const math::Vec3& eye)
{
    auto far = [](float e, float lo, float hi) { return std::max(std::fabs(e - lo), std::fabs(e - hi)); };
    const float dx = far(eye.x, boxMin.x, boxMax.x);
    const float dy = far(eye.y, boxMin.y, boxMax.y);
    const float dz = far(eye.z, boxMin.z, boxMax.z);
    const float limit = kFogStart * 0.99f;
    return dx * dx + dy * dy + dz * dz < limit * limit;
}

// Room for the runs of the scene's largest batch, so later frames allocate nothing.
void reserveForRuns(MaterialDraw& plan, const scene::Scene& scene)
{
    std::size_t most = 0;
    for (const scene::SceneNode* node : scene.nodes)
        for (const scene::Material* material : node->materials)
            most = std::max(most, material->runs.size());
    plan.joined.reserve(most);
    plan.layered.reserve(most);
}

// This frame's draw of one batch: its runs inside the view; the layers join the base pass
// in the runs no fog reaches, where the batch allows it.
void planMaterial(MaterialDraw& plan, const scene::Scene& scene, const scene::Material& material, bool fogReaches,
                  const math::Vec3& eye)
{
    plan.joined.clear();
    plan.layered.clear();
    if (plan.layered.capacity() < material.runs.size())
        reserveForRuns(plan, scene);
    const bool canJoin = layersCanJoinBase(material);
    auto add = [](std::vector<DrawRange>& ranges, std::uint32_t first, std::uint32_t count) {
        if (!ranges.empty() && ranges.back().first + ranges.back().count == first)
            ranges.back().count += count;
        else
            ranges.push_back({first, count});
    };
    // A batch made without runs is one run.
    const scene::MaterialRun whole{material.firstVertex, material.vertexCount, material.boxMin, material.boxMax};
    const std::span<const scene::MaterialRun> runs =
        material.runs.empty() ? std::span<const scene::MaterialRun>(&whole, 1) : std::span<const scene::MaterialRun>(material.runs);
    for (const scene::MaterialRun& run : runs) {
        if (run.vertexCount == 0 || !math::boxInFrustum(gViewFrustum, run.boxMin, run.boxMax))
            continue;
        const bool join = canJoin && (!fogReaches || beforeTheFog(run.boxMin, run.boxMax, eye));
        add(join ? plan.joined : plan.layered, run.firstVertex, run.vertexCount);
    }
}

}  // namespace

void pointVertexArrays(bool inBuffer)
{
    glVertexPointer(3, GL_FLOAT, kVertexStride, storeAddress(inBuffer, 0));
    glNormalPointer(GL_FLOAT, kVertexStride, storeAddress(inBuffer, kNormalOffset));
    glTexCoordPointer(2, GL_FLOAT, kVertexStride, storeAddress(inBuffer, kTexCoordOffset));
}

void pointTexCoordArray(std::size_t offset)
{
    glTexCoordPointer(2, GL_FLOAT, kVertexStride, storeBase(offset));
}

void bindVertexStore(const scene::Scene& scene)
{
    gStoreInBuffer = useVertexBuffer(scene);
    if (gStoreInBuffer)
        glBindBuffer(GL_ARRAY_BUFFER, scene.vertexBuffer);
    pointVertexArrays(gStoreInBuffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    if (gStoreInBuffer)
        gVertexBufferReleased = false;
}

void unbindVertexStore(const scene::Scene& scene)
{
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (useVertexBuffer(scene))
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    gStoreInBuffer = false;
}

void clearEmittersInView()
{
    gEmittersInView.clear();
}

void noteEmitterInView(const scene::ModelDummy& dummy)
{
    gEmittersInView.push_back({dummy.shortName, dummy.worldPosition, dummy.rotation});
}

std::span<const EmitterInView> emittersInView()
{
    return gEmittersInView;
}

void resetVisibility(scene::Scene& scene)
{
    for (scene::SceneNode* node : scene.nodes) {
        node->unprocessed = 1;
        node->visible = 0;
    }
}

void drawVisibleNodes(scene::Scene& scene)
{
    // The shared vertex store, then the opaque state every node starts from.
    bindVertexStore(scene);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glAlphaFunc(GL_GREATER, 0.6f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The camera; also restores the full frustum after the narrowed portal views.
    applyCamera(activeCamera(scene));
    refreshViewFrustum();
    glEnable(GL_ALPHA_TEST);
    const bool fogOn = glIsEnabled(GL_FOG) == GL_TRUE;
    static MaterialDraw plan;
    const math::Vec3 eye = activeCamera(scene).position;
    // Each node of the draw list with its lights: an instance, an animated model (from client
    // memory), or its own material batches.
    beginRoomScissor();
    for (scene::SceneNode* node : scene.drawList) {
        // A quit signal abandons the frame: on software GL a draw can first compile its shader
        // variant, and a whole first frame of them held the end of the run back by seconds.
        if (platform::quitSignalled())
            break;
        applyRoomScissor(*node);
        if (node->lightmapped)
            glDisable(GL_LIGHTING);
        else
            bindNodeLights(*node);
        if (node->isInstance) {
            const math::Vec3 reach{node->radius, node->radius, node->radius};
            drawInstanceNode(*node, !fogOn || beforeTheFog(node->position - reach, node->position + reach, eye));
        }
        if (node->isAnimatedModel) {
            if (gStoreInBuffer && !gVertexBufferReleased) {
                glBindBuffer(GL_ARRAY_BUFFER, 0);
                gVertexBufferReleased = true;
            }
            if (node->animatedModel) {
                node->animatedModel->setPosition(node->position);
                node->animatedModel->update(frameStep());
                drawAnimatedModel(*node->animatedModel);
            }
        }
        if (!node->isInstance && !node->isAnimatedModel) {
            // A moving mesh is drawn whole, in the separate passes: its runs' boxes are where the
            // file put them.
            for (const scene::Material* material : node->materials) {
                if (node->isKeyAnimated) {
                    drawMaterial(*material);
                    continue;
                }
                planMaterial(plan, scene, *material, fogOn, eye);
                drawMaterial(*material, plan);
            }
        }
        if (!node->lightmapped)
            releaseNodeLights(*node);
    }
    endRoomScissor();
    unbindVertexStore(scene);
}

void drawScene(scene::Scene& scene)
{
    // Fog and culling, then this frame's camera step and view.
    setupFog();
    glEnable(GL_CULL_FACE);
    updateCamera(scene);
    applyCamera(activeCamera(scene));
    // Blending and the alpha test for the see-through textures.
    glEnable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glAlphaFunc(GL_GREATER, 0.6f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // Key-animated nodes move before visibility looks at them.
    const float step = frameStep();
    for (scene::SceneNode* node : scene.nodes)
        if (node->isKeyAnimated)
            advanceNodeKeys(*node, step);
    // Visibility (the portal walk or last frame's queries), which draws the visible nodes.
    if (scene.useOcclusionQueries)
        visibilityWithQueries(scene);
    else
        visibilityWithFrustum(scene);
    // Leave texture unit state clean: texturing on, no texture bound.
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

std::span<const EmitterInView> drawScenePass(scene::Scene& scene)
{
    clearEmittersInView();
    resetVisibility(scene);
    drawScene(scene);
    // The passes after the scene draw without the alpha test.
    glAlphaFunc(GL_ALWAYS, 0.0f);
    return emittersInView();
}

void prepareScene(scene::Scene& scene, const SceneFeatures& features, std::optional<int> firstTrack)
{
    scene.useOcclusionQueries = features.occlusionQueries ? 1 : 0;
    if (features.occlusionQueries)
        nameOcclusionQueries(scene);
    if (features.vertexBuffers)
        uploadVertexStore(scene);
    // Room for every emitter the scene could show at once, so that no frame allocates for them.
    std::size_t emitters = scene.dummies.size();
    for (const scene::SceneNode* node : scene.nodes)
        if (node->instance)
            for (const scene::ModelNode& part : node->instance->nodes)
                emitters += part.dummies.size();
    gEmittersInView.reserve(emitters);
    reserveInstanceDraws(scene);
    reservePortalWalks(scene);
    startCameraTour(scene, firstTrack);
}

void presentFrame()
{
    glLoadIdentity();
    platform::swapBuffers();
}

}  // namespace velmora::render
