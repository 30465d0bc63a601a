"""Small Blender houses for judging baked light against Cycles.

  blender -b --factory-startup --python light_scenes.py -- SCENE OUT.glb

SCENE is one of:
  plane   one closed room 4 x 4 x 3 m, a 100 W point light 2 m over the floor's centre
  house   two rooms joined by a doorway: the living room with a 150 W point lamp, a desk and a
          cabinet; the den with a 300 W spot pointing down and an emissive lamp shade placed as an
          instance; one camera track that waits in the living room, then flies into the den
Everything is modelled as docs/authoring.md asks (rooms facing inwards, portal planes, instances)
and exported with Blender's glTF exporter at its defaults plus Cameras, Punctual Lights and
Animation. Materials are Principled BSDF of one colour, roughness 1.
"""
import bpy, bmesh, math, sys, os
from mathutils import Vector

argv = sys.argv[sys.argv.index("--") + 1:]
which, out = argv[0], argv[1]
bpy.ops.wm.read_factory_settings(use_empty=True)
sc = bpy.context.scene
sc.render.resolution_x, sc.render.resolution_y = 320, 240
sc.render.fps = 24

def material(name, colour, emission=None, strength=1.0):
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    p = m.node_tree.nodes["Principled BSDF"]
    p.inputs["Base Color"].default_value = (*colour, 1)
    p.inputs["Roughness"].default_value = 1.0
    if emission:
        p.inputs["Emission"].default_value = (*emission, 1)
        p.inputs["Emission Strength"].default_value = strength
    return m

def mesh_object(name, quads, mats, parent=None):
    """quads: list of (material index, [4 corner Vectors], counter-clockwise seen from the front)."""
    me = bpy.data.meshes.new(name)
    bm = bmesh.new()
    for mi, corners in quads:
        vs = [bm.verts.new(c) for c in corners]
        f = bm.faces.new(vs)
        f.material_index = mi
    bmesh.ops.remove_doubles(bm, verts=bm.verts, dist=1e-5)
    bm.to_mesh(me)
    bm.free()
    for m in mats:
        me.materials.append(m)
    ob = bpy.data.objects.new(name, me)
    sc.collection.objects.link(ob)
    ob.parent = parent
    return ob

def box_quads(lo, hi, mi=0, outward=True):
    c = [Vector((hi.x if i & 1 else lo.x, hi.y if i & 2 else lo.y, hi.z if i & 4 else lo.z)) for i in range(8)]
    faces = [(0, 2, 6, 4), (1, 5, 7, 3), (0, 4, 5, 1), (2, 3, 7, 6), (0, 1, 3, 2), (4, 6, 7, 5)]
    q = []
    for f in faces:
        pts = [c[k] for k in f]
        q.append((mi, pts[::-1] if outward else pts))
    return q

def wall(x0, y0, x1, y1, h, inward, holes=()):
    """A vertical wall from (x0, y0) to (x1, y1), facing `inward`; holes: (s0, s1, top) along it."""
    d = Vector((x1 - x0, y1 - y0, 0)); length = d.length; d.normalize()
    a = Vector((x0, y0, 0))
    cuts = sorted(holes)
    spans, s = [], 0.0
    for s0, s1, top in cuts:
        spans.append((s, s0, 0, h)); spans.append((s0, s1, top, h)); s = s1
    spans.append((s, length, 0, h))
    q = []
    for s0, s1, z0, z1 in spans:
        if s1 - s0 < 1e-6 or z1 - z0 < 1e-6:
            continue
        p = [a + d * s0 + Vector((0, 0, z0)), a + d * s1 + Vector((0, 0, z0)),
             a + d * s1 + Vector((0, 0, z1)), a + d * s0 + Vector((0, 0, z1))]
        n = (p[1] - p[0]).cross(p[2] - p[0])
        if n.dot(inward) < 0:
            p = p[::-1]
        q.append((1, p))
    return q

def room(name, x0, y0, x1, y1, h, holes, mats):
    """Floor (material 0), walls (1), ceiling (2), facing inwards; holes: {'E': [(s0, s1, top)], ...}."""
    q = [(0, [Vector((x0, y0, 0)), Vector((x1, y0, 0)), Vector((x1, y1, 0)), Vector((x0, y1, 0))]),
         (2, [Vector((x0, y0, h)), Vector((x0, y1, h)), Vector((x1, y1, h)), Vector((x1, y0, h))])]
    q += wall(x0, y0, x1, y0, h, Vector((0, 1, 0)), holes.get('S', ()))
    q += wall(x1, y0, x1, y1, h, Vector((-1, 0, 0)), holes.get('E', ()))
    q += wall(x1, y1, x0, y1, h, Vector((0, -1, 0)), holes.get('N', ()))
    q += wall(x0, y1, x0, y0, h, Vector((1, 0, 0)), holes.get('W', ()))
    return mesh_object("room " + name, q, mats)

def point(name, at, watts, colour, radius=None):
    l = bpy.data.lights.new(name, 'POINT')
    l.energy = watts
    l.color = colour
    if radius is not None:
        l.shadow_soft_size = radius
    o = bpy.data.objects.new(name, l)
    o.location = at
    sc.collection.objects.link(o)
    return o

def spot(name, at, watts, colour, size_deg, blend):
    l = bpy.data.lights.new(name, 'SPOT')
    l.energy = watts
    l.color = colour
    l.spot_size = math.radians(size_deg)
    l.spot_blend = blend
    o = bpy.data.objects.new(name, l)
    o.location = at  # points down (-Z) unrotated
    sc.collection.objects.link(o)
    return o

def camera(keys):
    """keys: (frame, location, (pitch, yaw) degrees); pitch 90 looks level."""
    cd = bpy.data.cameras.new("Camera")
    cd.lens_unit = 'FOV'
    cd.angle = math.radians(70)
    cd.sensor_fit = 'AUTO'
    o = bpy.data.objects.new("Camera", cd)
    sc.collection.objects.link(o)
    sc.camera = o
    for frame, loc, (pitch, yaw) in keys:
        o.location = loc
        o.rotation_euler = (math.radians(pitch), 0, math.radians(yaw))
        o.keyframe_insert("location", frame=frame)
        o.keyframe_insert("rotation_euler", frame=frame)
    sc.frame_start, sc.frame_end = keys[0][0], keys[-1][0]
    return o

floor = material("floor", (0.45, 0.42, 0.38))
walls = material("walls", (0.7, 0.7, 0.68))
ceiling = material("ceiling", (0.8, 0.8, 0.8))
den_walls = material("den_walls", (0.35, 0.45, 0.7))
wood = material("wood", (0.4, 0.25, 0.15))
paint = material("paint", (0.6, 0.2, 0.15))
shade = material("shade", (0.9, 0.8, 0.6), emission=(1.0, 0.8, 0.5), strength=4.0)

if which == "plane":
    room("cell", -2, -2, 2, 2, 3, {}, [floor, walls, ceiling])
    point("Lamp", (0, 0, 2), 100, (1, 1, 1))
    camera([(1, (-1.8, -1.8, 2.6), (55, -45)), (48, (-1.8, -1.8, 2.6), (55, -45))])
elif which == "house":
    door = (2.0, 3.0, 2.1)
    room("living", 0, 0, 6, 5, 2.8, {'E': [door]}, [floor, walls, ceiling])
    room("den", 6, 0, 10, 5, 2.8, {'W': [(5 - door[1], 5 - door[0], door[2])]}, [floor, den_walls, ceiling])
    mesh_object("portal living den", [(0, [Vector((6, 2, 0)), Vector((6, 3, 0)), Vector((6, 3, 2.1)), Vector((6, 2, 2.1))])], [walls])
    # A desk (top on four legs) and a cabinet standing against the north wall.
    desk = box_quads(Vector((-0.7, -0.35, 0.72)), Vector((0.7, 0.35, 0.77)))
    for sx in (-0.65, 0.6):
        for sy in (-0.3, 0.25):
            desk += box_quads(Vector((sx, sy, 0)), Vector((sx + 0.05, sy + 0.05, 0.72)))
    d = mesh_object("instance desk", desk, [wood]); d.location = (3.5, 1.6, 0)
    c = mesh_object("instance cabinet", box_quads(Vector((-0.4, -0.25, 0)), Vector((0.4, 0.25, 1.1))), [paint])
    c.location = (1.2, 4.7, 0)
    point("Lamp", (2.5, 2.6, 2.2), 150, (1.0, 0.85, 0.65))
    spot("Spot", (8.6, 3.2, 2.7), 300, (1.0, 0.95, 0.85), 60, 0.3)
    # The lamp shade: an open cylinder of emissive fabric on a stand.
    sq = []
    n = 16
    for k in range(n):
        a0, a1 = 2 * math.pi * k / n, 2 * math.pi * (k + 1) / n
        p = [Vector((0.22 * math.cos(a0), 0.22 * math.sin(a0), 0)), Vector((0.22 * math.cos(a1), 0.22 * math.sin(a1), 0)),
             Vector((0.16 * math.cos(a1), 0.16 * math.sin(a1), 0.3)), Vector((0.16 * math.cos(a0), 0.16 * math.sin(a0), 0.3))]
        sq.append((0, p))
    s = mesh_object("instance shade", sq, [shade]); s.location = (9.4, 0.6, 1.2)
    st = mesh_object("instance stand", box_quads(Vector((-0.03, -0.03, 0)), Vector((0.03, 0.03, 1.2))), [wood])
    st.location = (9.4, 0.6, 0)
    camera([(1, (0.4, 0.4, 1.6), (80, -55)), (72, (0.4, 0.4, 1.6), (80, -55)),
            (144, (6.5, 0.5, 1.6), (78, -50)), (192, (6.5, 0.5, 1.6), (78, -50))])
else:
    sys.exit("unknown scene " + which)

os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
bpy.ops.export_scene.gltf(filepath=out, export_format='GLB', export_cameras=True, export_lights=True,
                          export_apply=True, export_animations=True)
print("wrote", out)
