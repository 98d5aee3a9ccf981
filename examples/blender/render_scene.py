"""Builds a scene around a vexil texture and renders it with Cycles on the CPU.

    blender -b --factory-startup --python examples/blender/render_scene.py -- OUT [--size N] [--samples N] [--view top|perspective]

top: the texture on a plane seen from straight above by an orthographic
camera whose pixels are the texture's, through an emission shader: the frame
is the texture itself (each sample at its pixel's centre, the texel there,
no filtering). perspective: the plane and a sphere on it, lit, for a picture.
Denoising is off (Debian's Blender has no denoiser) and the view transform is
Standard. Writes into OUT: frame.exr (the frame's linear values),
frame.png (as displayed), texture.npy (texture.render), datablock.npy
(the image datablock's pixels, rows from the top) and settings.json (the
texture's settings() and the bounds).
"""
import argparse
import json
import os
import sys

import bpy
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vexil  # noqa: E402
from vexil_blender import image_pixels, texture_image  # noqa: E402

# Lines across the picture, each gap its own colour, and bounds off centre:
# turned upside down, the picture would be another.
SETTINGS = {"axis": "Y", "line_width": 0.2, "random_color": True, "random_fill": (0.1, 0.35, 0.8), "seed": 7}
BOUNDS = (-2.0, -1.75, 2.0, 2.25)
PLANE_SIDE = 4.0  # the bounds' width and height


def arguments():
    words = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    parser = argparse.ArgumentParser(prog="render_scene.py")
    parser.add_argument("out")
    parser.add_argument("--size", type=int, default=64)
    parser.add_argument("--samples", type=int, default=4)
    parser.add_argument("--view", choices=("top", "perspective"), default="top")
    return parser.parse_args(words)


def material(image, lit):
    m = bpy.data.materials.new("Vexil")
    m.use_nodes = True
    nodes, links = m.node_tree.nodes, m.node_tree.links
    nodes.clear()
    texel = nodes.new("ShaderNodeTexImage")
    texel.image = image
    texel.interpolation = "Closest"
    texel.extension = "EXTEND"
    output = nodes.new("ShaderNodeOutputMaterial")
    if lit:
        shader = nodes.new("ShaderNodeBsdfDiffuse")
        links.new(texel.outputs["Color"], shader.inputs["Color"])
        links.new(shader.outputs["BSDF"], output.inputs["Surface"])
    else:
        shader = nodes.new("ShaderNodeEmission")
        shader.inputs["Strength"].default_value = 1.0
        links.new(texel.outputs["Color"], shader.inputs["Color"])
        links.new(shader.outputs["Emission"], output.inputs["Surface"])
    return m


def build(scene, image, view):
    for thing in list(bpy.data.objects):
        bpy.data.objects.remove(thing, do_unlink=True)
    lit = view == "perspective"
    bpy.ops.mesh.primitive_plane_add(size=PLANE_SIDE, location=(0, 0, 0))
    plane = bpy.context.active_object
    plane.data.materials.append(material(image, lit))

    camera_data = bpy.data.cameras.new("Camera")
    camera = bpy.data.objects.new("Camera", camera_data)
    scene.collection.objects.link(camera)
    scene.camera = camera
    world = bpy.data.worlds.new("World")
    world.color = (0, 0, 0)
    scene.world = world
    if lit:
        bpy.ops.mesh.primitive_uv_sphere_add(radius=0.8, location=(0.6, 0.3, 0.8), segments=64, ring_count=32)
        sphere = bpy.context.active_object
        bpy.ops.object.shade_smooth()
        sphere.data.materials.append(plane.data.materials[0])
        sun = bpy.data.objects.new("Sun", bpy.data.lights.new("Sun", type="SUN"))
        sun.data.energy = 3.0
        sun.rotation_euler = (0.6, 0.2, 0.8)
        scene.collection.objects.link(sun)
        world.use_nodes = True
        world.node_tree.nodes["Background"].inputs["Color"].default_value = (0.25, 0.25, 0.25, 1)
        camera.location = (4.2, -4.6, 3.4)
        camera.rotation_euler = (1.08, 0.0, 0.74)
        camera_data.lens = 40
    else:
        camera_data.type = "ORTHO"
        camera_data.ortho_scale = PLANE_SIDE
        camera.location = (0, 0, 10)
        camera.rotation_euler = (0, 0, 0)


def configure(scene, size, samples):
    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = samples
    scene.cycles.use_adaptive_sampling = False
    scene.cycles.use_denoising = False
    scene.cycles.seed = 0
    # A filter this narrow samples each pixel at its centre: the frame's
    # pixels are the texels under them, nothing of their neighbours.
    scene.cycles.filter_width = 0.01
    scene.render.resolution_x = scene.render.resolution_y = size
    scene.render.resolution_percentage = 100
    scene.render.film_transparent = False
    scene.view_settings.view_transform = "Standard"
    scene.view_settings.look = "None"
    scene.view_settings.exposure = 0.0
    scene.view_settings.gamma = 1.0
    scene.render.dither_intensity = 0.0


def main():
    args = arguments()
    os.makedirs(args.out, exist_ok=True)
    texture = vexil.Module().texture(SETTINGS)
    image = texture_image(texture, "Vexil", args.size, bounds=BOUNDS)
    rendered = texture.render(args.size, bounds=BOUNDS)
    np.save(os.path.join(args.out, "texture.npy"), rendered)
    np.save(os.path.join(args.out, "datablock.npy"), image_pixels(image))
    with open(os.path.join(args.out, "settings.json"), "w") as settings:
        json.dump({"settings": texture.settings(), "bounds": BOUNDS}, settings)

    scene = bpy.context.scene
    build(scene, image, args.view)
    configure(scene, args.size, args.samples)
    scene.render.image_settings.file_format = "OPEN_EXR"
    scene.render.image_settings.color_depth = "32"
    scene.render.image_settings.exr_codec = "ZIP"
    scene.render.filepath = os.path.join(args.out, "frame.exr")
    bpy.ops.render.render(write_still=True)
    scene.render.image_settings.file_format = "PNG"
    scene.render.image_settings.color_depth = "8"
    bpy.data.images["Render Result"].save_render(os.path.join(args.out, "frame.png"), scene=scene)
    print(f"render_scene: wrote {args.out}/frame.exr and frame.png, {args.size}x{args.size}, {args.samples} samples")


main()
