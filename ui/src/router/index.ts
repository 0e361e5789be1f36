import { createRouter, createWebHistory, type RouteLocationNormalized, type RouterHistory } from 'vue-router'
import { guardUnsavedChanges } from '@/composables/useUnsavedChanges'
import { routes } from './routes'

declare module 'vue-router' {
  interface RouteMeta {
    title?: string
  }
}

export const APP_NAME = 'Corvanta'

/** The header's title: the route's own, or the product name. */
export function routeTitle(route: Pick<RouteLocationNormalized, 'meta'>): string {
  return route.meta.title ?? APP_NAME
}

export function documentTitle(route: Pick<RouteLocationNormalized, 'meta'>): string {
  return `${routeTitle(route)} - ${APP_NAME}`
}

export function createAppRouter(history: RouterHistory = createWebHistory('/')) {
  const router = createRouter({ history, routes })
  guardUnsavedChanges(router)
  router.beforeEach((to) => {
    document.title = documentTitle(to)
  })
  return router
}
