#!/usr/bin/env python3
"""Writes the Windows Installer package (.msi) of a folder of programs.

    make-msi.py FOLDER VERSION CHECK.dll OUTPUT.msi
    make-msi.py --version-info PROGRAM.exe

The second form prints the text values of a program's version information
(CompanyName=..., one a line).

FOLDER is what the zip holds (qx84r.exe, qx84rctl.exe, the DLLs, ...),
VERSION the product version (MAJOR.MINOR.PATCH), CHECK.dll the custom
action msi-running-check.dll of the build. The package, built with msitools'
wixl:

- installs for the whole machine into Program Files\\qx84r;
- carries one UpgradeCode for every version, and a major upgrade: a newer
  package removes the older one it finds, so Apps shows one entry, and an
  older one refuses to replace a newer;
- puts a Start-menu folder "qx84r" with the window and a command prompt
  that has the programs' folder on its PATH (for qx84rctl);
- shows the program's icon, maker and version in Apps, without the Modify
  and Repair buttons it would not honour;
- offers qx84r under "Open with" for .txt files, the parameter files'
  extension, without taking .txt over: a ProgID qx84r.ParameterFile listed
  in .txt's OpenWithProgids, and qx84r.exe under Applications (its
  SupportedTypes .txt); .txt's own default is left as it is;
- refuses to install, upgrade or remove while a qx84r.exe of Program
  Files\\qx84r runs (the custom action in CHECK.dll), instead of reporting
  success and leaving the program behind.

Every file keeps the same component GUID in every version (derived from its
path), as Windows Installer wants of a component that stays where it is.
"""

import os
import subprocess
import sys
import tempfile
import uuid
from xml.sax.saxutils import quoteattr

# The same for every version of qx84r: what makes a newer package the
# upgrade of an older one.
UPGRADE_CODE = "9DE66199-5A3F-41AF-8511-D478176D456F"
# What "Open with" offers for parameter files (.txt).
PROGID = "qx84r.ParameterFile"
# Namespace of the components' GUIDs.
COMPONENTS = uuid.UUID("2c1b7e0a-0d59-4d8e-9b8f-4f3e6a1d2c77")
HERE = os.path.dirname(os.path.abspath(__file__))


def version_info(program):
    """The text values of a program's version information (its
    StringFileInfo), as a dict."""
    with open(program, "rb") as f:
        data = f.read()
    values = {}
    for key in ("CompanyName", "FileDescription", "FileVersion", "InternalName",
                "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion"):
        name = key.encode("utf-16-le") + b"\0\0"
        at = data.find(name)
        if at < 6:
            continue
        # A String entry: its length, its value's length in characters
        # (the NUL included), its type, the key, then the value on the next
        # 32-bit boundary.
        start = at - 6
        length = int.from_bytes(data[start + 2:start + 4], "little")
        value = at + len(name)
        value += (4 - (value - start) % 4) % 4
        text = data[value:value + 2 * length].decode("utf-16-le", "replace")
        values[key] = text.split("\0", 1)[0]
    return values


def ident(prefix, relative):
    """An identifier Windows Installer accepts (letters, digits, _ and .),
    unique for the path."""
    digest = uuid.uuid5(COMPONENTS, relative).hex[:16]
    return f"{prefix}_{digest}"


def guid(relative):
    return str(uuid.uuid5(COMPONENTS, relative)).upper()


def tree(folder, relative, out, components, depth):
    pad = "  " * depth
    for name in sorted(os.listdir(os.path.join(folder, relative))):
        path = os.path.join(relative, name) if relative else name
        full = os.path.join(folder, path)
        if os.path.isdir(full):
            out.append(f"{pad}<Directory Id={quoteattr(ident('dir', path))} Name={quoteattr(name)}>")
            tree(folder, path, out, components, depth + 1)
            out.append(f"{pad}</Directory>")
        else:
            component = ident("cmp", path)
            components.append(component)
            out.append(
                f"{pad}<Component Id={quoteattr(component)} Guid={quoteattr(guid(path))} Win64=\"yes\">"
            )
            out.append(
                f"{pad}  <File Id={quoteattr(ident('file', path))} Name={quoteattr(name)} "
                f"Source={quoteattr(os.path.join('files', path))} KeyPath=\"yes\"/>"
            )
            out.append(f"{pad}</Component>")


def wxs(folder, version):
    files = []
    components = []
    tree(folder, "", files, components, 5)
    for needed in ("qx84r.exe", "qx84rctl.exe"):
        if not os.path.isfile(os.path.join(folder, needed)):
            sys.exit(f"make-msi: {folder} holds no {needed}")
    window = ident("file", "qx84r.exe")
    maker = version_info(os.path.join(folder, "qx84r.exe")).get("CompanyName")
    if not maker:
        sys.exit(f"make-msi: {os.path.join(folder, 'qx84r.exe')} names no maker (CompanyName)")
    components.append("StartMenu")
    components.append("OpenWith")
    refs = "\n".join(f"      <ComponentRef Id={quoteattr(c)}/>" for c in components)
    files = "\n".join(files)
    return f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="qx84r" Language="1033" Version={quoteattr(version)}
           Manufacturer={quoteattr(maker)} UpgradeCode="{UPGRADE_CODE}">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"
             Manufacturer={quoteattr(maker)}
             Description="qx84r: read and write QX84R pulse motor controller parameters"/>
    <MajorUpgrade DowngradeErrorMessage="A newer version of qx84r is already installed."/>
    <Media Id="1" Cabinet="qx84r.cab" EmbedCab="yes"/>
    <Icon Id="qx84r.ico" SourceFile="qx84r.ico"/>
    <Property Id="ARPPRODUCTICON" Value="qx84r.ico"/>
    <Binary Id="RunningCheck" SourceFile="msi-running-check.dll"/>
    <CustomAction Id="RefuseWhileRunning" BinaryKey="RunningCheck" DllEntry="RefuseWhileRunning"
                  Return="check"/>
    <InstallExecuteSequence>
      <Custom Action="RefuseWhileRunning" Before="InstallValidate"/>
    </InstallExecuteSequence>
    <Property Id="ARPNOMODIFY" Value="1"/>
    <Property Id="ARPNOREPAIR" Value="1"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="PersonalFolder"/>
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="qx84r">
{files}
        </Directory>
      </Directory>
      <Component Id="OpenWith" Guid="{guid('open with')}" Win64="yes">
        <RegistryValue Root="HKLM" Key="Software\\Classes\\{PROGID}" Type="string"
                       Value="QX84R parameter file" KeyPath="yes"/>
        <RegistryValue Root="HKLM" Key="Software\\Classes\\{PROGID}\\DefaultIcon" Type="string"
                       Value="[#{window}],0"/>
        <RegistryValue Root="HKLM" Key="Software\\Classes\\{PROGID}\\shell\\open\\command" Type="string"
                       Value='"[#{window}]" "%1"'/>
        <RegistryValue Root="HKLM" Key="Software\\Classes\\.txt\\OpenWithProgids" Name="{PROGID}"
                       Type="string" Value=""/>
        <RegistryValue Root="HKLM" Key="Software\\Classes\\Applications\\qx84r.exe" Name="FriendlyAppName"
                       Type="string" Value="qx84r"/>
        <RegistryValue Root="HKLM" Key="Software\\Classes\\Applications\\qx84r.exe\\shell\\open\\command"
                       Type="string" Value='"[#{window}]" "%1"'/>
        <RegistryValue Root="HKLM" Key="Software\\Classes\\Applications\\qx84r.exe\\SupportedTypes"
                       Name=".txt" Type="string" Value=""/>
      </Component>
      <Directory Id="ProgramMenuFolder">
        <Directory Id="ProgramMenuDir" Name="qx84r">
          <Component Id="StartMenu" Guid="{guid('start menu')}" Win64="yes">
            <Shortcut Id="WindowShortcut" Name="qx84r" Description="Read and write QX84R parameters"
                      Target="[#{window}]" WorkingDirectory="PersonalFolder"/>
            <Shortcut Id="PromptShortcut" Name="qx84r command prompt"
                      Description="A command prompt where qx84rctl is found"
                      Target="[System64Folder]cmd.exe"
                      Arguments='/k set "PATH=[INSTALLDIR];%PATH%"'
                      WorkingDirectory="PersonalFolder"/>
            <RemoveFolder Id="ProgramMenuDir" On="uninstall"/>
            <RegistryValue Root="HKLM" Key="Software\\qx84r" Name="StartMenu" Type="integer"
                           Value="1" KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Complete" Title="qx84r" Level="1">
{refs}
    </Feature>
  </Product>
</Wix>
"""


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--version-info":
        for key, value in sorted(version_info(sys.argv[2]).items()):
            print(f"{key}={value}")
        return
    if len(sys.argv) != 5:
        sys.exit("usage: make-msi.py FOLDER VERSION CHECK.dll OUTPUT.msi")
    folder, version, check, output = sys.argv[1:]
    folder = os.path.abspath(folder)
    with tempfile.TemporaryDirectory() as work:
        # wixl takes the sources' paths relative to the .wxs.
        os.symlink(folder, os.path.join(work, "files"))
        os.symlink(os.path.join(HERE, "qx84r.ico"), os.path.join(work, "qx84r.ico"))
        os.symlink(os.path.abspath(check), os.path.join(work, "msi-running-check.dll"))
        source = os.path.join(work, "qx84r.wxs")
        with open(source, "w", encoding="utf-8") as f:
            f.write(wxs(folder, version))
        result = subprocess.run(["wixl", "--arch", "x64", "-o", os.path.abspath(output), source])
        if result.returncode != 0:
            sys.exit(f"make-msi: wixl failed with status {result.returncode}")
        # wixl's major upgrade leaves out the package's own version: a
        # rebuild of the same version would sit beside the installed one as
        # a second entry. The same version is replaced too (513: migrate the
        # features, the maximum version included).
        table = os.path.join(work, "Upgrade.idt")
        with open(table, "w", encoding="ascii", newline="\r\n") as f:
            f.write(
                "UpgradeCode\tVersionMin\tVersionMax\tLanguage\tAttributes\tRemove\tActionProperty\n"
                "s38\tS20\tS20\tS255\ti4\tS255\ts72\n"
                "Upgrade\tUpgradeCode\tVersionMin\tVersionMax\tLanguage\tAttributes\n"
                f"{{{UPGRADE_CODE}}}\t\t{version}\t\t513\t\tWIX_UPGRADE_DETECTED\n"
                f"{{{UPGRADE_CODE}}}\t{version}\t\t\t2\t\tWIX_DOWNGRADE_DETECTED\n"
            )
        result = subprocess.run(["msibuild", os.path.abspath(output), "-i", table])
        if result.returncode != 0:
            sys.exit(f"make-msi: msibuild failed with status {result.returncode}")
        # wixl numbers a custom action placed Before="InstallValidate" 1, at
        # the head of the sequence, where no folder is resolved yet (the check
        # would not know the programs' folder): it goes right before
        # InstallValidate, after CostFinalize.
        result = subprocess.run(["msibuild", os.path.abspath(output), "-q",
                                 "UPDATE InstallExecuteSequence SET Sequence = 1399 "
                                 "WHERE Action = 'RefuseWhileRunning'"])
        if result.returncode != 0:
            sys.exit(f"make-msi: msibuild failed with status {result.returncode}")


if __name__ == "__main__":
    main()
