import { createPinia } from 'pinia'
import { createApp } from 'vue'
import App from './App.vue'
import { createAppRouter } from './router'
import './styles/fonts.css'
import './styles/base.css'
import './styles/print.css'

// A rejection nobody handled would otherwise reach the web view's own
// handling; the console is the one place failures of the page are kept.
window.addEventListener('unhandledrejection', (event) => {
  console.error('Unhandled Promise Rejection:', event.reason)
  event.preventDefault()
})

const app = createApp(App)
app.config.errorHandler = (err, _instance, info) => {
  console.error(err, info)
}
app.use(createPinia())
app.use(createAppRouter())
app.mount('#app')
