// Static furniture as lightmapped scene meshes: the model format carries no lightmap channel, so
// every placed model that never moves is copied into the world as part of its room's
// "<room>_furniture" mesh (its glowing lamp shades into "<room>_shades"), and its particle
// emitters become scene emitters. Moving and animated pieces stay instances.
#include <algorithm>
#include <map>
#include <set>

#include "authoring/demo_house/house.h"

namespace velmora::authoring {
namespace {

// Models that move or turn at run time (the clock's hands and pendulum, the orrery's planets,
// the swaying chandeliers) keep their instances.
bool keepsInstance(const std::string& model)
{
    return model == "clock" || model == "ssystem" || model == "chandelier";
}

// "instance bookcase_tall 03" -> "bookcase_tall"; "instance clock" -> "clock".
std::string modelOf(const std::string& dummyName)
{
    std::size_t blank = dummyName.find(' ');
    std::string rest = blank == std::string::npos ? dummyName : dummyName.substr(blank + 1);
    std::size_t last = rest.rfind(' ');
    return last == std::string::npos ? rest : rest.substr(0, last);
}

SceneMeshDef& meshNamed(Interior& interior, std::map<std::string, std::size_t>& index, const std::string& name,
                        const std::string& room)
{
    auto it = index.find(name);
    if (it != index.end())
        return interior.meshes[it->second];
    SceneMeshDef m;
    m.name = name;
    m.parent = room;
    index[name] = interior.meshes.size();
    interior.meshes.push_back(std::move(m));
    return interior.meshes.back();
}

int materialOf(SceneMeshDef& m, const ModelPartDef& part)
{
    for (std::size_t i = 0; i < m.materials.size(); ++i) {
        const MaterialDef& d = m.materials[i];
        if (d.base == part.base && d.env == part.env && d.glow == part.glow)
            return int(i);
    }
    return m.addMaterial({part.base, false, part.env, part.glow});
}

}  // namespace

bool isStaticFurniture(const DummyDef& d)
{
    return d.kind == 3 && d.positions.size() == 1 && !keepsInstance(modelOf(d.name));
}

void mergeStaticFurniture(Interior& interior)
{
    // Per merged mesh: the area-weighted sums of its parts' albedo and emission, and the area.
    struct Sums {
        V3 albedo, emission;
        float area = 0;
    };
    std::map<std::string, Sums> sums;
    std::map<std::string, std::size_t> meshIndex;
    std::set<std::string> merged;
    std::vector<DummyDef> kept, emitters;
    for (const DummyDef& d : interior.dummies) {
        const ModelDef* model = isStaticFurniture(d) ? findModel(interior.models, modelOf(d.name)) : nullptr;
        if (!model) {
            kept.push_back(d);
            continue;
        }
        // The instance draw turns the model by the conjugate of the stored rotation.
        const Q4 turn = conjugate(d.rotations.front());
        const V3 at = d.positions.front();
        for (const ModelPartDef& part : model->parts) {
            if (part.parent == "Scene Root" && part.name != "Hull")
                continue;  // collision shapes are never drawn
            const bool shade = !part.glow.empty();
            SceneMeshDef& m = meshNamed(interior, meshIndex, d.parent + (shade ? "_shades" : "_furniture"), d.parent);
            // A shade is lit from within: rays pass through it, and it lights the room.
            m.castsShadow = !shade;
            m.texelsPerUnit = shade ? 0.1f : 0.2f;
            TriList& run = m.runs[size_t(materialOf(m, part))];
            Sums& sum = sums[m.name];
            for (Tri t : part.tris.tris) {
                for (int k = 0; k < 3; ++k) {
                    t.p[k] = at + rotate(turn, t.p[k]);
                    t.n[k] = rotate(turn, t.n[k]);
                }
                const float area = length(cross(t.p[1] - t.p[0], t.p[2] - t.p[0])) * 0.5f;
                sum.albedo = sum.albedo + part.albedo * area;
                if (shade)
                    sum.emission = sum.emission + part.emission * area;
                sum.area += area;
                run.add(t);
            }
        }
        for (const ModelDummyDef& e : model->dummies) {
            if (e.kind != 2)
                continue;
            DummyDef scene;
            scene.name = e.name;
            scene.parent = d.parent;
            scene.kind = 2;
            scene.positions.push_back(at + rotate(turn, e.position));
            scene.rotations.push_back(Q4{});
            emitters.push_back(scene);
        }
        merged.insert(d.name);
    }
    for (const auto& [name, sum] : sums) {
        SceneMeshDef& m = interior.meshes[meshIndex[name]];
        if (sum.area > 0) {
            m.albedo = sum.albedo * (1.0f / sum.area);
            m.emission = sum.emission * (1.0f / sum.area);
        }
    }
    kept.insert(kept.end(), emitters.begin(), emitters.end());
    interior.dummies = std::move(kept);
    for (LightDef& l : interior.lights)
        l.affected.erase(std::remove_if(l.affected.begin(), l.affected.end(),
                                        [&](const std::string& n) { return merged.count(n) > 0; }),
                         l.affected.end());
}

}  // namespace velmora::authoring
