"""Notifications."""
import pytest

import quorvex.widgets as kit


def test_notification_exposes_message_and_type():
    note = kit.notification("<b>Careful</b>", type="warning")
    assert note.message == "<b>Careful</b>" and note.type == "warning"
    assert "quorvex-notification-warning" in note.value and "<b>Careful</b>" in note.value
    assert kit.notification("hint").type is None
    with pytest.raises(ValueError):
        kit.notification("x", type="fatal")
