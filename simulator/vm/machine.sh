# shellcheck shell=bash
# The head's virtual machine. A run loads the snapshot saved by
# simulator/vm/build-head-image, which needs the very same devices: a change here
# makes a new image.

# The control link's port: forwarded from the loopback of the namespace
# the emulator runs in (never the host's), to the head's sshd.
VM_SSH_PORT=2222
VM_MEMORY_MB=1024

# qemu's arguments; $1 the disk, $2 the run's VM directory.
vm_machine_arguments() {
    local disk=$1 dir=$2 image=$HEAD_IMAGE_DIR
    printf '%s\n' -accel tcg -m "$VM_MEMORY_MB" -smp 1 -nodefaults -no-user-config \
        -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
        -append "root=/dev/vda rw console=ttyS0 net.ifnames=0 quiet" \
        -drive "file=$disk,if=virtio,format=qcow2" \
        -netdev "user,id=control,restrict=on,hostfwd=tcp:127.0.0.1:$VM_SSH_PORT-:22" \
        -device "virtio-net-pci,netdev=control,mac=52:54:00:51:00:01" \
        -netdev "tap,id=link,ifname=eth0,script=no,downscript=no" \
        -device "virtio-net-pci,netdev=link,mac=52:54:00:51:00:09" \
        -device "VGA,id=screen" \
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
