"""Region masks for light_measure.py, rendered from the same glTF camera as cycles_reference.py.

  blender -b --factory-startup --python light_masks.py -- [--camera N] [--furniture SUFFIX] HOUSE.glb OUT.png SECONDS W H [x0,y0,x1,y1 x0,y0,x1,y1]

--camera picks the camera as cycles_reference.py's CAMERA does (track number or full name; the first
camera by default). Red: every `instance` (placed furniture) as seen, and with --furniture also every
mesh whose name ends with SUFFIX (`_furniture`: the furniture velmora-tool export writes as room detail); green: the floor inside the first rectangle (metres,
Blender axes, e.g. under a desk), blue: the floor inside the second (open floor beside it); both as
seen past the furniture. Emission only, one sample: exact regions.
"""
import bpy, sys, os, numpy
if not hasattr(numpy, "bool"):
    numpy.bool = bool
argv = sys.argv[sys.argv.index("--") + 1:]
camera, suffix = None, None
while argv and argv[0] in ("--camera", "--furniture"):
    if argv[0] == "--camera":
        camera = argv[1]
    else:
        suffix = argv[1].lower()
    argv = argv[2:]
glb, out, t, W, H = argv[0], argv[1], float(argv[2]), int(argv[3]), int(argv[4])
rects = [[float(v) for v in a.split(",")] for a in argv[5:7]]
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.import_scene.gltf(filepath=glb)
sc = bpy.context.scene
cams = [o for o in sc.objects if o.type == 'CAMERA']
if camera is None:
    sc.camera = cams[0]
else:
    name = "camera %02d" % int(camera) if camera.isdigit() else camera
    sc.camera = next((o for o in cams if o.name == name), None)
    if sc.camera is None:
        sys.exit("no camera %r in %s" % (name, glb))
    # Blender's importer makes every animation an action but plays only the first; the others wait
    # unassigned, named "<animation>_<node>".
    ad = sc.camera.animation_data_create()
    if ad.action is None:
        ad.action = next((a for a in bpy.data.actions if a.name.endswith("_" + sc.camera.name)), None)

def emit(name, colour):
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    nt = m.node_tree
    nt.nodes.clear()
    e = nt.nodes.new("ShaderNodeEmission"); e.inputs[0].default_value = (*colour, 1); e.inputs[1].default_value = 1
    o = nt.nodes.new("ShaderNodeOutputMaterial")
    # Back faces let the view through, as in cycles_reference.py and the saver.
    geo, clear, mix = nt.nodes.new("ShaderNodeNewGeometry"), nt.nodes.new("ShaderNodeBsdfTransparent"), nt.nodes.new("ShaderNodeMixShader")
    nt.links.new(geo.outputs["Backfacing"], mix.inputs[0])
    nt.links.new(e.outputs[0], mix.inputs[1])
    nt.links.new(clear.outputs[0], mix.inputs[2])
    nt.links.new(mix.outputs[0], o.inputs[0])
    return m

black, red = emit("black", (0, 0, 0)), emit("red", (1, 0, 0))
for o in list(sc.objects):
    if o.type == 'LIGHT':
        bpy.data.objects.remove(o)
    elif o.type == 'MESH':
        # Portals, and blended glows (light shafts, dust) that the regions are seen through.
        mats = [m for m in o.data.materials if m is not None]
        if o.name.lower().startswith("portal ") or (mats and all(m.blend_method == 'BLEND' for m in mats)):
            o.hide_render = True
            continue
        chain, p = [], o
        while p is not None:
            chain.append(p); p = p.parent
        furniture = any(q.name.lower().startswith("instance ") for q in chain) or \
            (suffix is not None and o.name.lower().endswith(suffix))
        o.data.materials.clear()
        o.data.materials.append(red if furniture else black)
        for poly in o.data.polygons:
            poly.material_index = 0
for (x0, y0, x1, y1), colour in zip(rects, [(0, 1, 0), (0, 0, 1)]):
    bpy.ops.mesh.primitive_plane_add(size=1, location=((x0 + x1) / 2, (y0 + y1) / 2, 0.003))
    p = bpy.context.active_object
    p.scale = (x1 - x0, y1 - y0, 1)
    p.data.materials.append(emit("m", colour))
if sc.world is None:
    sc.world = bpy.data.worlds.new("World")
sc.world.color = (0, 0, 0)
sc.render.engine = 'CYCLES'
sc.cycles.samples = 1
sc.cycles.use_denoising = False
sc.cycles.pixel_filter_width = 0.01
sc.view_settings.view_transform = 'Standard'
sc.render.resolution_x, sc.render.resolution_y, sc.render.resolution_percentage = W, H, 100
f = t * sc.render.fps / sc.render.fps_base
sc.frame_set(int(f), subframe=f - int(f))
sc.render.filepath = out
bpy.ops.render.render(write_still=True)
