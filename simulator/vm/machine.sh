# shellcheck shell=bash
# The head's virtual machine. A run loads the snapshot saved by
# simulator/vm/build-head-image, which needs the very same devices: a change here
# makes a new image. HEAD_ARCH chooses the machine: "amd64" (a PC) or
# "armhf" (the instrument's own architecture: an ARM board with devices on
# virtio-mmio, as QEMU's "virt" machine has them).

# The control link's port: forwarded from the loopback of the namespace
# the emulator runs in (never the host's), to the head's sshd.
VM_SSH_PORT=2222
VM_MEMORY_MB=1024
HEAD_ARCH=${HEAD_ARCH:-amd64}

vm_emulator() {
    case $HEAD_ARCH in
    amd64) echo qemu-system-x86_64 ;;
    armhf) echo qemu-system-arm ;;
    esac
}

# The image's folder for the architecture, below the project's build tree.
vm_default_image_dir() {
    local suffix=""
    [[ $HEAD_ARCH == amd64 ]] || suffix=-$HEAD_ARCH
    echo "$PROJECT_DIR/build/head-image$suffix"
}

# qemu's arguments; $1 the disk, $2 the run's VM directory, $3 the size of
# the screen (WIDTHxHEIGHT; default: the card's 1280x800), which the card
# reports to the head as its display's preferred mode. Both machines
# have the same cards in the same order: the control link, the internal
# link (the image's networks know them by their MAC addresses), the screen
# under the kernel's mode setting, and an xHCI controller with the tablet.
vm_machine_arguments() {
    local disk=$1 dir=$2 size=${3:-} image=$HEAD_IMAGE_DIR net screen console
    case $HEAD_ARCH in
    amd64)
        printf '%s\n' -accel tcg -drive "file=$disk,if=virtio,format=qcow2"
        net=virtio-net-pci screen=VGA console=ttyS0
        ;;
    armhf)
        # A Cortex-A15 board as the instrument's; its kernel has LPAE.
        printf '%s\n' -M virt -cpu cortex-a15 -accel tcg \
            -drive "file=$disk,if=none,id=disk,format=qcow2" -device virtio-blk-device,drive=disk
        net=virtio-net-device screen=virtio-gpu-pci console=ttyAMA0
        ;;
    esac
    printf '%s\n' -m "$VM_MEMORY_MB" -smp 1 -nodefaults -no-user-config \
        -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
        -append "root=/dev/vda rw console=$console net.ifnames=0 quiet" \
        -netdev "user,id=control,restrict=on,hostfwd=tcp:127.0.0.1:$VM_SSH_PORT-:22" \
        -device "$net,netdev=control,mac=52:54:00:51:00:01" \
        -netdev "tap,id=link,ifname=eth0,script=no,downscript=no" \
        -device "$net,netdev=link,mac=52:54:00:51:00:09" \
        -device "$screen,id=screen${size:+,xres=${size%x*},yres=${size#*x}}" \
        -device "qemu-xhci,id=usb" -device "usb-tablet,bus=usb.0,id=tablet" \
        -serial "file:$dir/console.log" -display none -monitor none \
        -qmp "unix:$dir/qmp.sock,server=on,wait=off"
}

# A stick in the USB port from the start ($1 its image), as vm/stick plugs
# one in: the same names, so that vm/stick pulls it out again.
vm_stick_arguments() {
    printf '%s\n' -blockdev "driver=raw,node-name=stick,file.driver=file,file.filename=$1" \
        -device "usb-storage,bus=usb.0,drive=stick,id=stick,removable=true"
}
