#!/usr/bin/env python3
"""Draws the pictures of the full-backup pages with the shapes of draw-skin-images.py:

    python3 tools/draw-backup-images.py [skin image folder]   (default: zivra/skin/Image)

ic_backup_pc.png          16 x 16  the computer at the top of the backup folder chooser
ic_backup_localdisk.png   16 x 16  a drive of the chooser
icon_folder.png           16 x 16  a folder of the chooser that can be backed up
icon_folder_gray.png      16 x 16  a folder the server excludes from the backup
ic_backupguide_upgrade.png  96 x 96  the guide's page shown once a backup runs: a cloud with a tick
ic_backupguide_install.png  96 x 96  the guide's page that invites to set a backup up: a cloud with an arrow
"""
import importlib.util
import math
import os
import sys

_here = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("skinimages", os.path.join(_here, "draw-skin-images.py"))
skin = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(skin)


def computer():
    pixels = skin.canvas(16, 16)
    skin.paint(pixels, skin.rounded_rect(1, 2, 15, 12, 1.5), 0xFF4E83FD)
    skin.paint(pixels, skin.rounded_rect(2.5, 3.5, 13.5, 10.5, 0.5), 0xFFE8F0FE)
    skin.paint(pixels, skin.rounded_rect(6.5, 12, 9.5, 14, 0), 0xFF4E83FD)
    skin.paint(pixels, skin.rounded_rect(4, 14, 12, 15.2, 0.5), 0xFF4E83FD)
    return pixels


def local_disk():
    pixels = skin.canvas(16, 16)
    skin.paint(pixels, skin.rounded_rect(1, 4, 15, 12, 2), 0xFF8A94A6)
    skin.paint(pixels, skin.rounded_rect(2, 5, 14, 11, 1.5), 0xFFE4E8EE)
    skin.paint(pixels, lambda x, y: math.hypot(x - 12, y - 8) <= 1.2, 0xFF35C06B)
    skin.paint(pixels, skin.rounded_rect(3.5, 7.3, 9, 8.7, 0.5), 0xFF8A94A6)
    return pixels


def folder(argb_back, argb_front):
    pixels = skin.canvas(16, 16)
    skin.paint(pixels, skin.rounded_rect(1, 3, 7, 6, 1), argb_back)
    skin.paint(pixels, skin.rounded_rect(1, 4.5, 15, 13.5, 1.2), argb_back)
    skin.paint(pixels, skin.rounded_rect(1, 6, 15, 13.5, 1.2), argb_front)
    return pixels


def cloud(pixels, argb):
    skin.paint(pixels, lambda x, y: math.hypot(x - 36, y - 52) <= 16, argb)
    skin.paint(pixels, lambda x, y: math.hypot(x - 56, y - 44) <= 20, argb)
    skin.paint(pixels, lambda x, y: math.hypot(x - 72, y - 58) <= 12, argb)
    skin.paint(pixels, skin.rounded_rect(20, 52, 84, 70, 9), argb)


def guide_upgrade():
    pixels = skin.canvas(96, 96)
    cloud(pixels, 0xFF4E83FD)
    skin.paint(pixels, skin.stroke([(40, 54), (50, 63), (66, 45)], 5), 0xFFFFFFFF)
    return pixels


def guide_install():
    pixels = skin.canvas(96, 96)
    cloud(pixels, 0xFF4E83FD)
    skin.paint(pixels, skin.stroke([(53, 66), (53, 44)], 5), 0xFFFFFFFF)
    skin.paint(pixels, skin.stroke([(44, 52), (53, 43), (62, 52)], 5), 0xFFFFFFFF)
    return pixels


IMAGES = {
    "ic_backup_pc.png": computer,
    "ic_backup_localdisk.png": local_disk,
    "icon_folder.png": lambda: folder(0xFFE0A526, 0xFFF7C445),
    "icon_folder_gray.png": lambda: folder(0xFFB9BFC9, 0xFFD3D7DE),
    "ic_backupguide_upgrade.png": guide_upgrade,
    "ic_backupguide_install.png": guide_install,
}


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(_here, "..", "zivra", "skin", "Image")
    for name, draw in IMAGES.items():
        pixels = draw()
        with open(os.path.join(target, name), "wb") as out:
            out.write(skin.png(len(pixels[0]), len(pixels), pixels))


if __name__ == "__main__":
    main()
