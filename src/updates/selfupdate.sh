#!/bin/bash
# ParlendoAi 自动更新脚本（交换 + 回滚）
# selfupdate.sh PID UNPACK SOURCE PREFIX LOG [WATCH_SECONDS]
# Paths arrive as arguments and are only ever expanded inside double quotes.
PID=$1
UNPACK=$2
SOURCE=$3
PREFIX=$4
LOG=$5
WATCH=${6:-10}
OLD=""
APP_PID=""
STATUS=0

log() { echo "$(date '+%H:%M:%S') $1" >> "$LOG"; }

# Starts the app of the tree at $1 in a session of its own; APP_PID is its process.
start_app() {
    (cd / && exec setsid "$1/bin/parlendoai") </dev/null >/dev/null 2>&1 &
    APP_PID=$!
    log "启动: $1"
}

# The swap in one step, by the binary at $1: at no moment is either path missing.
exchange() {
    "$1/bin/parlendoai" --exchange "$2" "$3" >> "$LOG" 2>&1
}

# True while the app started last keeps running for WATCH seconds, or ends by itself with 0.
app_survives() {
    local ticks=0
    while [ "$ticks" -lt $((WATCH * 2)) ]; do
        if ! kill -0 "$APP_PID" 2>/dev/null; then
            wait "$APP_PID"
            STATUS=$?
            [ "$STATUS" -eq 0 ]
            return
        fi
        sleep 0.5
        ticks=$((ticks + 1))
    done
    return 0
}

# Puts the old tree back at PREFIX. Whatever stands there (a new tree, or what a failed move left)
# is moved aside into UNPACK first, so the old tree never lands inside it.
restore_old() {
    if [ -e "$PREFIX" ] || [ -L "$PREFIX" ]; then
        if exchange "$OLD" "$OLD" "$PREFIX"; then
            log "已恢复旧版本"
            return 0
        fi
        if ! mv -T "$PREFIX" "$UNPACK/failed" 2>> "$LOG"; then
            log "无法移开新版本"
            return 1
        fi
    fi
    if mv -T "$OLD" "$PREFIX" 2>> "$LOG"; then
        log "已恢复旧版本"
        return 0
    fi
    log "恢复失败"
    return 1
}

# Removes the unpack folder, which the app made; nothing else is ever removed recursively.
clean_up() {
    case "${UNPACK##*/}" in
        .parlendoai-update-*) rm -rf -- "$UNPACK" ;;
    esac
}

log "开始更新 PID=$PID"
log "source=$SOURCE"
log "destination=$PREFIX"

# 等待当前进程退出
while kill -0 "$PID" 2>/dev/null; do
    sleep 0.5
done
log "进程已退出"

if [ ! -d "$SOURCE" ]; then
    log "错误: source 不存在!"
    ls -la "$UNPACK" >> "$LOG" 2>&1
    start_app "$PREFIX"
    exit 1
fi

if exchange "$SOURCE" "$SOURCE" "$PREFIX"; then
    OLD=$SOURCE
    log "交换完成"
else
    OLD="$UNPACK/previous"
    log "无法一步交换，改用两次重命名"
    if mv -T "$PREFIX" "$OLD" 2>> "$LOG"; then
        log "备份完成"
    else
        log "备份失败"
        start_app "$PREFIX"
        exit 1
    fi
    if mv -T "$SOURCE" "$PREFIX" 2>> "$LOG"; then
        log "替换成功"
    else
        log "替换失败，回滚"
        if restore_old; then
            clean_up
        fi
        start_app "$PREFIX"
        exit 1
    fi
fi

start_app "$PREFIX"
if app_survives; then
    log "新版本运行正常"
    clean_up
    rm -f "$0"
    exit 0
fi

log "新版本异常退出 (状态 $STATUS)，回滚"
if restore_old; then
    clean_up
fi
start_app "$PREFIX"
exit 1
