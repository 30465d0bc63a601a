"""Renders reference pictures of a glTF interior with Blender's Cycles, for judging baked light.

  blender -b --factory-startup --python cycles_reference.py -- HOUSE.glb OUTDIR SECONDS[,SECONDS...] [W H SAMPLES [CAMERA [THREADS]]]

Imports HOUSE.glb with Blender's own glTF importer, makes the scene comparable with the saver's
picture (portal planes hidden from the render; back faces transparent and each room pulled 2 mm towards
its centre, so each face is seen and lit only from its own side, as the saver draws it), and renders the scene camera at each time in seconds
(the camera animation's own clock, between frames where it falls between them) with Cycles on the CPU, Standard view transform, exposure 0, no
denoising. CAMERA picks the camera by track number (`3` is `camera 03`) or by its full name; the
first camera is the default. THREADS caps the render threads (all cores by default). A file velmora-tool export wrote keeps the bake's lamp radii, spot spill and window panels
and which glowing surfaces light the bake (extras); they are rebuilt here so the render is lit as the saver's lightmaps are. Writes
OUTDIR/cycles_<seconds>.png. Take the saver's picture at the same moment and size
and compare them with light_compare.py.
"""
import bpy, sys, os
import numpy

# Debian 12's Blender 3.4 glTF importer still uses numpy.bool, which numpy 1.24 removed.
if not hasattr(numpy, "bool"):
    numpy.bool = bool

argv = sys.argv[sys.argv.index("--") + 1:]
glb, outdir, times = argv[0], argv[1], [float(t) for t in argv[2].split(",")]
W = int(argv[3]) if len(argv) > 3 else 400
H = int(argv[4]) if len(argv) > 4 else 300
samples = int(argv[5]) if len(argv) > 5 else 512
camera = argv[6] if len(argv) > 6 else None
threads = int(argv[7]) if len(argv) > 7 else 0
os.makedirs(outdir, exist_ok=True)

bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.import_scene.gltf(filepath=glb)
sc = bpy.context.scene
cams = [o for o in sc.objects if o.type == 'CAMERA']
if not cams:
    sys.exit("no camera in " + glb)
if camera is None:
    sc.camera = cams[0]
else:
    name = "camera %02d" % int(camera) if camera.isdigit() else camera
    sc.camera = next((o for o in cams if o.name == name), None)
    if sc.camera is None:
        sys.exit("no camera %r in %s (it has %s)" % (name, glb, ", ".join(sorted(o.name for o in cams))))
    # Blender's importer makes every animation an action but plays only the first; the others wait
    # unassigned, named "<animation>_<node>".
    ad = sc.camera.animation_data_create()
    if ad.action is None:
        ad.action = next((a for a in bpy.data.actions if a.name.endswith("_" + sc.camera.name)), None)
from mathutils import Matrix, Vector
for o in sc.objects:
    if o.name.lower().startswith("portal "):
        o.hide_render = True
# Two rooms may share a wall plane; the saver draws each face from its own side only. Pull every
# room's geometry 2 mm towards the room's centre so that no two faces lie in one plane.
for room in [o for o in sc.objects if o.name.lower().startswith("room ")]:
    meshes = [o for o in [room] + list(room.children_recursive) if o.type == 'MESH']
    pts = [o.matrix_world @ Vector(c) for o in meshes for c in o.bound_box]
    if not pts:
        continue
    lo = Vector([min(p[i] for p in pts) for i in range(3)]); hi = Vector([max(p[i] for p in pts) for i in range(3)])
    c = (lo + hi) / 2
    k = Matrix.Diagonal([1 - 0.004 / max(hi[i] - lo[i], 0.01) for i in range(3)] + [1])
    shrink = Matrix.Translation(c) @ k @ Matrix.Translation(-c)
    for o in meshes:
        if o.parent not in meshes:
            o.matrix_world = shrink @ o.matrix_world
# What velmora-tool export keeps of the saver's bake: each lamp's soft-shadow radius and the share of
# its light outside a spot's cone (a point light beside the spot), and the window panels, area lights
# that are not seen (emitting planes hidden from the camera).
for o in list(sc.objects):
    if o.type == 'LIGHT' and "velmora_radius" in o.data:
        o.data.shadow_soft_size = float(o.data["velmora_radius"])
    if o.type == 'LIGHT' and o.data.type == 'SPOT' and float(o.data.get("velmora_spill", 0)) > 0:
        s = float(o.data["velmora_spill"])
        p = bpy.data.lights.new(o.name + " spill", 'POINT')
        p.energy, p.color, p.shadow_soft_size = o.data.energy * s, o.data.color, o.data.shadow_soft_size
        po = bpy.data.objects.new(o.name + " spill", p)
        sc.collection.objects.link(po)
        po.matrix_world = o.matrix_world.copy()
        o.data.energy *= 1 - s
    w = o.get("velmora_window")
    if w is not None:
        mw = o.matrix_world
        conv = lambda e: mw.to_3x3() @ Vector((e[0], -e[2], e[1]))
        u, v = conv(list(w["edgeU"])), conv(list(w["edgeV"]))
        c0 = mw.translation.copy()
        me = bpy.data.meshes.new(o.name + " panel")
        me.from_pydata([c0, c0 + u, c0 + u + v, c0 + v], [], [(0, 1, 2, 3)])
        mat = bpy.data.materials.new(o.name + " panel")
        mat.use_nodes = True
        nt = mat.node_tree
        nt.nodes.remove(nt.nodes["Principled BSDF"])
        em = nt.nodes.new("ShaderNodeEmission")
        em.inputs["Color"].default_value = (*[float(x) for x in w["colour"]], 1)
        em.inputs["Strength"].default_value = float(w["radiance"])
        nt.links.new(em.outputs[0], nt.nodes["Material Output"].inputs["Surface"])
        me.materials.append(mat)
        po = bpy.data.objects.new(o.name + " panel", me)
        po.visible_camera = False
        po.visible_shadow = False
        sc.collection.objects.link(po)
# Glowing surfaces the bake did not take as lights (window glass, stained glass): seen glowing, lighting
# nothing.
for m in bpy.data.materials:
    r = m.get("velmora_radiance")
    if r is None or max(float(x) for x in r) > 0 or not m.use_nodes:
        continue
    for n in [n for n in m.node_tree.nodes if n.type == 'BSDF_PRINCIPLED']:
        lp = m.node_tree.nodes.new("ShaderNodeLightPath")
        m.node_tree.links.new(lp.outputs["Is Camera Ray"], n.inputs["Emission Strength"])
for m in bpy.data.materials:
    if not m.use_nodes:
        continue
    nt = m.node_tree
    out = next((n for n in nt.nodes if n.type == 'OUTPUT_MATERIAL'), None)
    if out is None or not out.inputs["Surface"].links:
        continue
    src = out.inputs["Surface"].links[0].from_socket
    geo = nt.nodes.new("ShaderNodeNewGeometry")
    clear = nt.nodes.new("ShaderNodeBsdfTransparent")
    mix = nt.nodes.new("ShaderNodeMixShader")
    nt.links.new(geo.outputs["Backfacing"], mix.inputs[0])
    nt.links.new(src, mix.inputs[1])
    nt.links.new(clear.outputs[0], mix.inputs[2])
    nt.links.new(mix.outputs[0], out.inputs["Surface"])
if sc.world is None:
    sc.world = bpy.data.worlds.new("World")
sc.world.color = (0, 0, 0)
sc.render.engine = 'CYCLES'
sc.cycles.device = 'CPU'
sc.cycles.samples = samples
sc.cycles.use_denoising = False
sc.cycles.use_adaptive_sampling = True
sc.cycles.adaptive_threshold = 0.005
sc.view_settings.view_transform = 'Standard'
sc.view_settings.look = 'None'
sc.view_settings.exposure = 0.0
sc.view_settings.gamma = 1.0
sc.render.resolution_x, sc.render.resolution_y, sc.render.resolution_percentage = W, H, 100
sc.render.image_settings.file_format = 'PNG'
if threads > 0:
    sc.render.threads_mode, sc.render.threads = 'FIXED', threads
fps = sc.render.fps / sc.render.fps_base
for t in times:
    f = t * fps
    sc.frame_set(int(f), subframe=f - int(f))
    sc.render.filepath = os.path.join(outdir, "cycles_%g.png" % t)
    bpy.ops.render.render(write_still=True)
    print("rendered", sc.render.filepath)
