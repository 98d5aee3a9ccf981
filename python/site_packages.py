"""Prints where, relative to an installation prefix, this interpreter looks for packages.

Debian's interpreter (it has the scheme deb_system) reads lib/python3/dist-packages
under /usr and lib/python3.X/dist-packages under /usr/local; any other
interpreter reads its posix_prefix scheme's platlib (lib/python3.X/site-packages).
    python3 site_packages.py PREFIX
"""
import sys
import sysconfig

prefix = sys.argv[1].rstrip("/") or "/"
if "deb_system" in sysconfig.get_scheme_names():
    if prefix == "/usr":
        print("lib/python3/dist-packages")
    else:
        print("lib/python%d.%d/dist-packages" % sys.version_info[:2])
else:
    print(sysconfig.get_path("platlib", "posix_prefix", vars={"platbase": "", "base": ""}).lstrip("/"))
