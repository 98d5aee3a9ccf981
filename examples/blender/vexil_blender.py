"""Vexil textures in Blender: renders a vexil texture into an image datablock.

A small add-on (or a module to import from a script): texture_image() renders
a texture with the vexil package into a float image of Blender's, in linear
light, as `vexil render` would write its EXR; the operator Image > Vexil
Texture does the same from the interface. Blender's Python must find the
vexil package: installed into /usr/local/lib/python3.11/dist-packages (or
/usr/lib/python3/dist-packages), or on PYTHONPATH.
"""
import bpy
import numpy as np

import vexil

bl_info = {
    "name": "Vexil Texture",
    "description": "Render a vexil texture into an image datablock",
    "blender": (3, 4, 0),
    "category": "Material",
}


def texture_image(texture, name="Vexil", size=256, **view):
    """A new float image datablock holding texture.render(size, **view).

    Blender's images hold RGBA rows from the bottom, vexil's RGB rows from the
    top: the rows are turned over and alpha is 1. The values are the render's
    float32 values unchanged, in Blender's linear colour space.
    """
    pixels = texture.render(size, **view)
    height, width, _ = pixels.shape
    image = bpy.data.images.new(name, width=width, height=height, alpha=False, float_buffer=True)
    image.colorspace_settings.name = "Linear"
    rgba = np.ones((height, width, 4), dtype=np.float32)
    rgba[:, :, :3] = pixels[::-1]
    image.pixels.foreach_set(rgba.ravel())
    image.update()
    return image


def image_pixels(image):
    """The datablock's pixels as vexil orders them: float32 RGB, rows from the top."""
    width, height = image.size
    rgba = np.empty(width * height * 4, dtype=np.float32)
    image.pixels.foreach_get(rgba)
    return rgba.reshape(height, width, 4)[::-1, :, :3].copy()


def settings_of(text):
    """'NAME=VALUE; NAME=VALUE' as a dict of settings, each value a text as --set reads it."""
    pairs = [part.split("=", 1) for part in text.split(";") if part.strip()]
    return {name.strip(): value.strip() for name, value in pairs}


class VEXIL_OT_texture_image(bpy.types.Operator):
    """Render a vexil texture into a new image"""

    bl_idname = "image.vexil_texture"
    bl_label = "Vexil Texture"
    bl_options = {"REGISTER", "UNDO"}

    name: bpy.props.StringProperty(name="Name", default="Vexil")
    width: bpy.props.IntProperty(name="Width", default=512, min=1, max=16384)
    height: bpy.props.IntProperty(name="Height", default=512, min=1, max=16384)
    settings: bpy.props.StringProperty(name="Settings", description="NAME=VALUE; ... as vexil render --set takes them",
                                       default="line-width=0.1")

    def execute(self, context):
        try:
            texture = vexil.Module().texture(settings_of(self.settings))
            texture_image(texture, self.name, (self.width, self.height))
        except (ValueError, TypeError, KeyError, OSError) as error:
            self.report({"ERROR"}, str(error))
            return {"CANCELLED"}
        return {"FINISHED"}


def menu(self, context):
    self.layout.operator(VEXIL_OT_texture_image.bl_idname)


def register():
    bpy.utils.register_class(VEXIL_OT_texture_image)
    bpy.types.IMAGE_MT_image.append(menu)


def unregister():
    bpy.types.IMAGE_MT_image.remove(menu)
    bpy.utils.unregister_class(VEXIL_OT_texture_image)
