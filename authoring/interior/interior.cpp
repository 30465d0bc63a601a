// Look-ups on an interior's plain data.
#include "authoring/interior/interior.h"

namespace velmora::authoring {

const ModelDef* findModel(const std::vector<ModelDef>& models, const std::string& name)
{
    for (const ModelDef& m : models)
        if (m.name == name)
            return &m;
    return nullptr;
}

}  // namespace velmora::authoring
